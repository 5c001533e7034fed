#include "modules/aygshell/jpeg_scans.h"

namespace jpeg_scans {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kTemporary = 0x01;

bool IsRestart(unsigned char code) { return code >= 0xD0 && code <= 0xD7; }

// Markers that stand alone, with no length and no segment after them.
bool StandsAlone(unsigned char code) { return IsRestart(code) || code == kStartOfImage || code == kTemporary; }

// From `at`, just past a scan's header, to the 0xFF that begins the marker
// after its entropy-coded data (or `size`). Fill bytes (0xFF) may come before
// any marker; 0xFF 0x00 is a data byte; restart markers belong to the data.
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
        if (data[code] != 0x00 && !IsRestart(data[code]))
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
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2)
            break;  // the decoder stops at a segment this short
        at = length > size - at ? size : at + length;
        if (code == kStartOfScan) {
            ++scans;
            at = SkipEntropyCodedData(data, size, at);
        }
    }
    return scans;
}

}  // namespace jpeg_scans
