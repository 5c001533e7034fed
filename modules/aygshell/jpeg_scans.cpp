#include "modules/aygshell/jpeg_scans.h"

#include <algorithm>

namespace jpeg_scans {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kTemporary = 0x01;

bool IsRestart(unsigned char code) { return code >= 0xD0 && code <= 0xD7; }

// The markers that end a scan's entropy-coded data. The decoder reads on past
// restart markers, and while it looks for the next restart marker it also
// passes over the codes below 0xC0 (without restart markers it gives up at
// one), so none of these end the data.
bool EndsEntropyCodedData(unsigned char code) { return code >= 0xC0 && !IsRestart(code); }

// Markers that stand alone, with no length and no segment after them.
bool StandsAlone(unsigned char code) { return IsRestart(code) || code == kStartOfImage || code == kTemporary; }

// From `at`, just past a scan's header, to the 0xFF that begins the marker
// after its entropy-coded data (or `size`). Fill bytes (0xFF) may come before
// any marker; 0xFF 0x00 is a data byte; see EndsEntropyCodedData.
std::size_t SkipEntropyCodedData(const unsigned char* data, std::size_t size, std::size_t at)
{
    while (at < size) {
        if (data[at] != kMarker) {
            ++at;
            continue;
        }
        std::size_t code = at + 1;
        while (code < size && data[code] == kMarker)
            ++code;
        if (code >= size)
            return size;
        if (EndsEntropyCodedData(data[code]))
            return code - 1;
        at = code + 1;
    }
    return size;
}

}  // namespace

int Count(const unsigned char* data, std::size_t size, int enough)
{
    if (data == nullptr || size < 2 || data[0] != kMarker || data[1] != kStartOfImage)
        return 0;
    int scans = 0;
    std::size_t at = 2;
    while (at < size && scans < enough) {
        // Anything up to the next 0xFF is no marker; the decoder skips it too.
        if (data[at] != kMarker) {
            ++at;
            continue;
        }
        while (at < size && data[at] == kMarker)
            ++at;
        if (at >= size)
            break;
        const unsigned char code = data[at++];
        if (code == kEndOfImage)
            break;
        if (code == 0x00 || StandsAlone(code))
            continue;
        if (size - at < 2)
            break;
        // A length below 2 does not even cover its own two bytes. The decoder
        // reads on right after them where it passes over a segment unread
        // (application segments, comments, the number of lines) and gives up
        // at any other, so the walk goes on from there.
        const std::size_t length = std::max<std::size_t>((std::size_t{data[at]} << 8) | data[at + 1], 2);
        at = length > size - at ? size : at + length;
        if (code == kStartOfScan) {
            ++scans;
            at = SkipEntropyCodedData(data, size, at);
        }
    }
    return scans;
}

}  // namespace jpeg_scans
