// The report lines cut out of gpsd's stream. The first byte picks the longest
// line (0: gpsd's own limit, else that many bytes, so that short input
// reaches the limit), the second how the rest, the stream, comes in pieces.
// The lines, the dropped lines and the held bytes must match a plain split of
// the whole stream, however it was cut, and account for every byte. Each
// line kept at gpsd's limit then goes to libgps if the module would hand it
// on (a position or satellite report), and a decoded position report through
// the check of its fix; each sentence gpsd passes on goes through the reading
// of a GSA's HDOP. A line that keeps libgps busy shows as a timeout.
#include <gps.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/gpsapi/report_lines.h"
#include "modules/gpsapi/usable_fix.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Outcome {
    std::vector<std::string> lines;
    std::uint64_t skippedLines = 0;
    std::uint64_t skippedBytes = 0;
    std::size_t held = 0;
    bool operator==(const Outcome&) const = default;
};

// The stream split at every LF at once.
Outcome PlainSplit(const std::string& stream, std::size_t maxLength)
{
    Outcome out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stream.find('\n', start);
        const std::size_t length = (end == std::string::npos ? stream.size() : end) - start;
        if (length + 1 > maxLength) {
            ++out.skippedLines;
            out.skippedBytes += end == std::string::npos ? length : length + 1;
        } else if (end == std::string::npos) {
            out.held = length;
        } else {
            std::string line = stream.substr(start, length);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.lines.push_back(line);
        }
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// Pieces of sizes drawn from the seed: from single bytes to several lines'
// worth, so that cuts fall anywhere, also around the limit.
std::vector<std::size_t> Pieces(std::size_t total, std::uint8_t seed, std::size_t maxLength)
{
    std::vector<std::size_t> pieces;
    std::uint32_t state = 0x9e3779b9u ^ seed;
    while (total > 0) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::size_t size;
        switch (state % 4) {
        case 0: size = 1 + (state >> 8) % 4; break;
        case 1: size = 1 + (state >> 8) % 64; break;
        case 2: size = maxLength - 1 + (state >> 8) % 3; break;
        default: size = 1 + (state >> 8) % (3 * maxLength); break;
        }
        size = std::min(std::max<std::size_t>(size, 1), total);
        pieces.push_back(size);
        total -= size;
    }
    return pieces;
}

Outcome Feed(const std::string& stream, const std::vector<std::size_t>& pieces, std::size_t maxLength)
{
    gpsapi::ReportLines lines(maxLength);
    Outcome out;
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        const char* bytes = stream.data() + at;
        std::size_t count = piece;
        at += piece;
        while (count > 0) {
            const std::size_t taken = lines.Take(bytes, count);
            Check(taken >= 1 && taken <= count);
            if (lines.HasLine()) {
                Check(bytes[taken - 1] == '\n');
                Check(lines.Line().size() < maxLength);
                Check(lines.Line().find('\n') == std::string::npos);
                out.lines.push_back(lines.Line());
            } else {
                Check(taken == count || bytes[taken - 1] == '\n');
            }
            bytes += taken;
            count -= taken;
        }
    }
    out.skippedLines = lines.SkippedLines();
    out.skippedBytes = lines.SkippedBytes();
    out.held = lines.Held();
    Check(lines.Held() < maxLength);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t maxLength = data[0] == 0 ? gpsapi::ReportLines::MaxLength : data[0];
    const std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    const Outcome expected = PlainSplit(stream, maxLength);
    const Outcome whole = Feed(stream, {stream.size()}, maxLength);
    const Outcome cut = Feed(stream, Pieces(stream.size(), data[1], maxLength), maxLength);
    Check(whole == expected);
    Check(cut == expected);

    // Every byte is a line's (with its CR, if it had one, and its LF), a
    // dropped line's or held for a line to come.
    std::uint64_t lineBytes = 0;
    for (std::size_t start = 0, end; (end = stream.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end - start + 1 <= maxLength)
            lineBytes += end - start + 1;
    }
    Check(lineBytes + whole.skippedBytes + whole.held == stream.size());

    if (data[0] == 0) {
        static const auto gps = std::make_unique<gps_data_t>();
        std::memset(gps.get(), 0, sizeof *gps);
        for (std::string line : whole.lines) {
            const gpsapi::ReportKind kind = gpsapi::KindOf(line);
            if (kind == gpsapi::ReportKind::Other)
                continue;
            if (kind == gpsapi::ReportKind::Sentence) {
                // A sentence never goes to libgps; only a sound GSA gives an HDOP.
                Check(line[0] == '$');
                if (gpsapi::GsaHdop(line))
                    Check(line.size() >= 10 && line.compare(3, 4, "GSA,") == 0);
                continue;
            }
            Check(!line.empty() && line[0] == '{');
            if (gps_unpack(line.data(), gps.get()) < 0 || kind != gpsapi::ReportKind::Position ||
                !gpsapi::IsUsableFix(gps->fix))
                continue;
            const gps_fix_t& fix = gps->fix;
            Check(fix.mode >= MODE_2D);
            Check(std::fabs(fix.latitude) <= 90.0 && std::fabs(fix.longitude) <= 180.0);
            Check(!(fix.speed < 0.0));
        }
    }
    return 0;
}
