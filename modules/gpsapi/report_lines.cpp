#include "modules/gpsapi/report_lines.h"

#include <cstring>

namespace gpsapi {

std::size_t ReportLines::Take(const char* bytes, std::size_t count)
{
    if (hasLine_) {
        line_.clear();
        hasLine_ = false;
    }
    if (count == 0)
        return 0;
    const auto* end = static_cast<const char*>(std::memchr(bytes, '\n', count));
    const std::size_t length = end ? static_cast<std::size_t>(end - bytes) : count;
    if (!skipping_) {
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
    if (skipping_)
        skippedBytes_ += end ? length + 1 : length;
    if (!end)
        return count;  // the rest comes later
    if (skipping_) {
        skipping_ = false;
    } else {
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
        hasLine_ = true;
    }
    return length + 1;
}

ReportKind KindOf(std::string_view line)
{
    constexpr std::string_view classTag = "\"class\":";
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

void ReportLines::Reset()
{
    line_.clear();
    hasLine_ = false;
    skipping_ = false;
    skippedLines_ = 0;
    skippedBytes_ = 0;
}

}  // namespace gpsapi
