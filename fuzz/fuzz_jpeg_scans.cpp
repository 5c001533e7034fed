// A photo file is whatever lies in the photo folder: the scan count must stay
// inside the bytes it was given and agree with itself whatever they claim.
#include "modules/aygshell/jpeg_scans.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int all = jpeg_scans::Count(data, size, INT_MAX);
    // Each scan counted starts at a start-of-scan marker of its own.
    int markers = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        markers += data[i] == 0xFF && data[i + 1] == 0xDA;
    if (all < 0 || all > markers)
        std::abort();
    // Stopping early gives the same count, cut at the stop.
    for (const int enough : {0, 1, 3})
        if (jpeg_scans::Count(data, size, enough) != std::min(all, enough))
            std::abort();
    return 0;
}
