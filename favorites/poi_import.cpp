/*
 * Turns point files into favourites in three stages: ReadPointFile loads a whole file within
 * kMaxPoiFileBytes, PoiTextAsUtf8 brings its bytes to UTF-8 by byte order mark or validity, and
 * ReadPoiText splits the lines and sorts each through ReadPoiLine into points or counted reasons.
 * ImportPoiFiles gathers the points of all files before a single AddFavorites call, then turns the
 * store's outcomes into the counts that PoiImportReport words. Nothing is written to the settings
 * file while files are read.
 */
#include "favorites/poi_import.h"

#include "core/text_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

// The trimmed text as a coordinate, by the tests START makes on a target field.
bool ReadCoordinate(const std::string& text, double& value)
{
    if (text.empty() || !IsFloat(text))
        return false;
    try {
        value = ParseFloat(text);
    } catch (const EConvertError&) {
        return false;  // passed IsFloat only because thousands separators are removed there
    }
    return true;
}

// Blank, comment and point lines add nothing; only the five fault kinds of a line are counted.
void Count(PoiLineKind kind, PoiImportResult& result)
{
    switch (kind) {
    case PoiLineKind::TooLong: ++result.tooLong; break;
    case PoiLineKind::MissingFields: ++result.missingFields; break;
    case PoiLineKind::NotANumber: ++result.notANumber; break;
    case PoiLineKind::ZeroPosition: ++result.zeroPosition; break;
    case PoiLineKind::OutOfRange: ++result.outOfRange; break;
    case PoiLineKind::Blank:
    case PoiLineKind::Comment:
    case PoiLineKind::Point: break;
    }
}

// The whole file, or false when it is missing, not a plain file, too large or unreadable.
bool ReadPointFile(const std::string& path, std::string& text)
{
    // Non-blocking so that a pipe or device under a point file's name cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size limit is checked on the opened file's own status, so a file too large is refused
    // without reading any of it; a file that is not regular fails here too.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= kMaxPoiFileBytes;
    text.clear();
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else if (text.size() + static_cast<std::size_t>(n) > kMaxPoiFileBytes)
            ok = false;  // grew while being read
        else
            text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Encodes one code point in one to four bytes by its range; for 0xE0 the two bytes are 0xC3 0xA0.
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// UTF-8 by its strict rules: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        std::uint32_t c = 0;
        std::uint32_t least = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 and above are refused at once, as are stray continuation
        // bytes 0x80 to 0xBF.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Fewer than `more` bytes left after the lead byte: a sequence cut off at the end of the
        // text is invalid.
        if (text.size() - i <= more)
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest value for the sequence length catches overlong forms: E0 80 80 decodes to
        // 0, below 0x800.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// Windows-1252: Latin-1 but for 0x80 to 0x9F; the five codes it leaves
// undefined stay the control characters of the same number, as Windows reads them.
std::string FromWindows1252(const std::string& text)
{
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    // An eighth extra room for the bytes that grow to two or three in UTF-8.
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F go through the table; every other byte is its own code point, as in
        // Latin-1.
        AppendUtf8(out, b >= 0x80 && b <= 0x9F ? high[b - 0x80] : b);
    }
    return out;
}

// UTF-16 after its byte order mark; a lone surrogate becomes U+FFFD, an odd
// last byte is dropped.
std::string FromUtf16(const std::string& text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size());
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    // Starts at 2 to skip the byte order mark; stopping once i + 1 reaches the size drops an odd
    // last byte.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        const std::uint32_t u = unit(i);
        // A high surrogate is joined only when a full unit follows it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < text.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate not taken as part of a pair, high or low, is written as U+FFFD.
        AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    return out;
}

}  // namespace

std::string PoiTextAsUtf8(const std::string& text)
{
    // On a text shorter than the mark, compare sees a difference, so an empty or one-byte text
    // falls through to the UTF-8 test.
    if (text.compare(0, 2, "\xFF\xFE") == 0)
        return FromUtf16(text, false);
    if (text.compare(0, 2, "\xFE\xFF") == 0)
        return FromUtf16(text, true);
    // A byte order mark before text that is not UTF-8 after all: the mark
    // goes, and the rest is read as any other text.
    const std::string rest = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    // Validity is judged on the whole text: one bad sequence sends every byte through
    // Windows-1252, so text mixing valid UTF-8 with single high bytes is read entirely as
    // Windows-1252.
    return IsUtf8(rest) ? rest : FromWindows1252(rest);
}

PoiLine ReadPoiLine(const std::string& rawLine)
{
    PoiLine result;
    std::string line = rawLine;
    // The CR is removed before the length check, so a line of exactly kMaxPoiLineBytes followed by
    // a CR still counts as readable.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxPoiLineBytes) {
        result.kind = PoiLineKind::TooLong;
        return result;
    }
    const std::string trimmed = Trim(line);
    // A blank line keeps the default kind Blank and is not counted.
    if (trimmed.empty())
        return result;
    if (trimmed.front() == ';') {
        result.kind = PoiLineKind::Comment;
        return result;
    }

    // Commas are found in the untrimmed line and only the first two split it: "12.5, 45.1, Bar,
    // Pizza" gives the name "Bar, Pizza".
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos) {
        result.kind = PoiLineKind::MissingFields;
        return result;
    }
    const std::string longitude = Trim(line.substr(0, first));
    const std::string latitude = Trim(line.substr(first + 1, second - first - 1));
    const std::string name = Trim(line.substr(second + 1));

    double lon = 0;
    double lat = 0;
    // Both must parse; the latitude is not tried once the longitude has failed.
    if (!ReadCoordinate(longitude, lon) || !ReadCoordinate(latitude, lat)) {
        result.kind = PoiLineKind::NotANumber;
        return result;
    }
    // Both values exactly zero, as from "0" and "0.000", means no position; one zero alone is
    // allowed.
    if (lat == 0 && lon == 0) {
        result.kind = PoiLineKind::ZeroPosition;
        return result;
    }
    // The limits themselves are accepted: 90 and -180 pass.
    if (lat > 90 || lat < -90 || lon < -180 || lon > 180) {
        result.kind = PoiLineKind::OutOfRange;
        return result;
    }
    result.kind = PoiLineKind::Point;
    result.longitude = longitude;
    result.latitude = latitude;
    result.name = name;
    return result;
}

void ReadPoiText(const std::string& raw, std::vector<NewFavorite>& points, PoiImportResult& result)
{
    const std::string text = PoiTextAsUtf8(raw);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Either CR or LF ends a line, and a CR directly followed by LF is one line end: "a\r\nb"
        // ends the first line at 1 and starts the next at 3.
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next = 0;
        // A last line without a line end runs to the text's end; a text ending in a line end stops
        // the loop without an extra empty line.
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n')
                ++next;
        }
        PoiLine line = ReadPoiLine(text.substr(pos, end - pos));
        pos = next;
        if (line.kind == PoiLineKind::Point)
            points.push_back(NewFavorite{std::move(line.name), std::move(line.longitude), std::move(line.latitude)});
        else
            Count(line.kind, result);
    }
}

PoiImportResult ImportPoiFiles(const std::vector<std::string>& paths, const std::string& settingsFileName)
{
    PoiImportResult result;
    std::vector<NewFavorite> points;
    // One buffer serves every file; ReadPointFile clears it before reading.
    std::string text;
    for (const std::string& path : paths) {
        // An unreadable file is listed by its path as given, and the other files are still read.
        if (!ReadPointFile(path, text)) {
            result.unreadableFiles.push_back(path);
            continue;
        }
        ReadPoiText(text, points, result);
    }
    // With no accepted point the store is not called, so the settings file is not touched.
    if (points.empty())
        return result;
    // The store checks each name against the file and the points before it,
    // and writes every accepted one in one rewrite.
    std::vector<AddOutcome> outcomes;
    try {
        outcomes = AddFavorites(settingsFileName, points);
    } catch (const ESettingsFileTooLarge&) {
        // Refused whole, as the store writes all of them or none: which
        // points to leave out would be an arbitrary choice.
        result.outgrown = true;
        result.refused = static_cast<int>(points.size());
        return result;
    }
    // Each outcome is sorted by the first that applies: added, name taken, any other name fault,
    // or else a refusal of the texts.
    for (const AddOutcome& outcome : outcomes) {
        if (outcome.added)
            ++result.imported;
        else if (outcome.nameFault == FavoriteNameFault::Taken)
            ++result.nameTaken;
        else if (outcome.nameFault != FavoriteNameFault::None)
            ++result.badName;
        else
            ++result.notANumber;  // texts the store refuses; the line checks let none through
    }
    return result;
}

std::string PoiImportReport(const PoiImportResult& result, bool english)
{
    if (result.outgrown) {
        const std::string mib = std::to_string(kMaxSettingsFileBytes / (1024 * 1024));
        return english ? "Nothing imported: with the " + std::to_string(result.refused) +
                             " points read the favourites would outgrow the settings file (at most " + mib +
                             " MiB), which could then no longer be read."
                       : "Nessun punto importato: con i " + std::to_string(result.refused) +
                             " punti letti i preferiti supererebbero la dimensione del file delle impostazioni (al massimo " +
                             mib + " MiB), che non si potrebbe piu' leggere.";
    }
    std::string text = (english ? "Points imported: " : "Punti importati: ") + std::to_string(result.imported) + "\n"
                       + (english ? "Lines skipped: " : "Righe scartate: ") + std::to_string(result.Skipped());
    const struct {
        int count;
        const char* english;
        const char* italian;
    } reasons[] = {
        {result.missingFields, "fewer than three fields", "meno di tre campi"},
        {result.notANumber, "not a number", "numeri non validi"},
        {result.zeroPosition, "position 0,0", "posizione 0,0"},
        {result.outOfRange, "out of range", "fuori dai limiti"},
        {result.badName, "no usable name", "nome non valido"},
        {result.nameTaken, "name already taken", "nome gia' usato"},
        {result.tooLong, "line too long", "riga troppo lunga"},
    };
    for (const auto& reason : reasons)
        if (reason.count > 0)
            text += std::string("\n- ") + (english ? reason.english : reason.italian) + ": " + std::to_string(reason.count);
    if (!result.unreadableFiles.empty()) {
        text += english ? "\nFiles not read:" : "\nFile non letti:";
        for (const std::string& file : result.unreadableFiles)
            text += "\n" + file;
    }
    return text;
}
