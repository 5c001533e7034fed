/*
 * Gathers gpsd's stream into whole lines, sorts each finished line by the report it carries, and
 * reads the HDOP from GSA sentences. ReportLines keeps its state between calls: the partial line,
 * whether a finished line is waiting, whether an overlong line is being dropped, and the drop
 * counters. The caller feeds Take the bytes it has not yet taken, one call per line end, and reads
 * Line() while HasLine() is true before calling again. KindOf and GsaHdop work on one finished
 * line and keep no state.
 */
#include "modules/gpsapi/report_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace gpsapi {

std::size_t ReportLines::Take(const char* bytes, std::size_t count)
{
    // The line handed out by the previous call is cleared first, which is why Line() lasts only
    // until the next Take.
    if (hasLine_) {
        line_.clear();
        hasLine_ = false;
    }
    if (count == 0)
        return 0;
    const auto* end = static_cast<const char*>(std::memchr(bytes, '\n', count));
    const std::size_t length = end ? static_cast<std::size_t>(end - bytes) : count;
    if (!skipping_) {
        // The +1 counts the LF, and any CR stays inside length. With maxLength_ 4, "abc\n" gives
        // 0+3+1 = 4 and is kept, while "abcd\n" gives 5 and is dropped.
        if (line_.size() + length + 1 > maxLength_) {
            // Too long to be one of gpsd's reports: dropped to its end.
            skippedBytes_ += line_.size();
            line_.clear();
            skipping_ = true;
            ++skippedLines_;
        } else {
            line_.append(bytes, length);
        }
    }
    // The dropped line's bytes are counted once: the bytes held from earlier pieces were added
    // above, and this piece's own bytes, with its LF, are added here.
    if (skipping_)
        skippedBytes_ += end ? length + 1 : length;
    if (!end)
        return count;  // the rest comes later
    // The LF of a dropped line ends the skip without handing out a line, so the next call starts a
    // fresh line.
    if (skipping_) {
        skipping_ = false;
    } else {
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        hasLine_ = true;
    }
    // The caller passes the bytes after these to the next call.
    return length + 1;
}

ReportKind KindOf(std::string_view line)
{
    constexpr std::string_view classTag = "\"class\":";
    if (line.starts_with('$'))
        return ReportKind::Sentence;
    ReportKind kind;
    if (line.starts_with("{\"class\":\"TPV\""))
        kind = ReportKind::Position;
    else if (line.starts_with("{\"class\":\"SKY\""))
        kind = ReportKind::Satellites;
    else
        return ReportKind::Other;
    // The only class named is the one at the start.
    return line.find(classTag, 2) == std::string_view::npos ? kind : ReportKind::Other;
}

namespace {

// The GSA field that holds the HDOP, counting the sentence name as field 0.
constexpr std::size_t kGsaHdopField = 16;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::optional<double> GsaHdop(std::string_view line)
{
    // "$" talker "GSA," ... "*" two hex digits, nothing after.
    if (line.size() < 10 || line[0] != '$' || !IsUpper(line[1]) || !IsUpper(line[2]) ||
        line.substr(3, 4) != "GSA,")
        return std::nullopt;
    // The last three bytes must be '*' and two hex digits. The minimum size of 10 keeps this index
    // inside the line.
    const std::size_t star = line.size() - 3;
    if (line[star] != '*')
        return std::nullopt;
    const int high = HexDigit(line[star + 1]);
    const int low = HexDigit(line[star + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    // The body lies between '$' and '*', which is exactly the span the checksum XORs.
    const std::string_view body = line.substr(1, star - 1);
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // For example, the digits "4F" give 4*16+15 = 79.
    if (sum != static_cast<unsigned>(high * 16 + low))
        return std::nullopt;

    std::size_t start = 0;
    // Each comma passed moves start one field on. After 16 commas, start is at field 16, and
    // "GPGSA" in body is field 0.
    for (std::size_t field = 0; field < kGsaHdopField; ++field) {
        const std::size_t comma = body.find(',', start);
        // The checksum has already held here, so a short sentence yields NaN rather than nothing.
        if (comma == std::string_view::npos)
            return std::numeric_limits<double>::quiet_NaN();  // too few fields: no HDOP given
        start = comma + 1;
    }
    // The last field has no comma after it, so npos is clamped to the body's end.
    const std::size_t end = std::min(body.find(',', start), body.size());
    const std::string_view text = body.substr(start, end - start);
    double hdop = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), hdop);
    // Text with trailing characters, such as "1.5x", is rejected as well as empty text.
    if (text.empty() || error != std::errc() || at != text.data() + text.size())
        return std::numeric_limits<double>::quiet_NaN();
    return hdop;
}

// maxLength_ is kept, so a limit set by the constructor survives a Reset.
void ReportLines::Reset()
{
    line_.clear();
    hasLine_ = false;
    skipping_ = false;
    skippedLines_ = 0;
    skippedBytes_ = 0;
}

}  // namespace gpsapi
