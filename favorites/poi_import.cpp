#include "favorites/poi_import.h"

#include "core/text_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

PoiLine ReadPoiLine(const std::string& rawLine)
{
    PoiLine result;
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxPoiLineBytes) {
        result.kind = PoiLineKind::TooLong;
        return result;
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty())
        return result;
    if (trimmed.front() == ';') {
        result.kind = PoiLineKind::Comment;
        return result;
    }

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
    if (!ReadCoordinate(longitude, lon) || !ReadCoordinate(latitude, lat)) {
        result.kind = PoiLineKind::NotANumber;
        return result;
    }
    if (lat == 0 && lon == 0) {
        result.kind = PoiLineKind::ZeroPosition;
        return result;
    }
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

void ReadPoiText(const std::string& text, std::vector<NewFavorite>& points, PoiImportResult& result)
{
    std::size_t pos = 0;
    // Windows editors put a byte order mark in front of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next = 0;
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
    std::string text;
    for (const std::string& path : paths) {
        if (!ReadPointFile(path, text)) {
            result.unreadableFiles.push_back(path);
            continue;
        }
        ReadPoiText(text, points, result);
    }
    if (points.empty())
        return result;
    // The store checks each name against the file and the points before it,
    // and writes every accepted one in one rewrite.
    for (const AddOutcome& outcome : AddFavorites(settingsFileName, points)) {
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
