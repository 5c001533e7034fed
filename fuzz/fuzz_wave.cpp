// Wave files come from the program folder, where anybody may drop a file:
// the reader must stay inside the bytes it was given whatever they claim.
#include "platform/sound.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto info = platform::ParseWave(std::span<const std::uint8_t>(data, size));
    if (info) {
        // What the player would read must lie inside the file, in whole frames.
        if (info->blockAlign == 0 || info->dataOffset > size || info->dataBytes > size - info->dataOffset
            || info->dataBytes % info->blockAlign != 0)
            std::abort();
    }
    return 0;
}
