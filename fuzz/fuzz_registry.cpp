// registry.txt is edited by hand: any text must parse without a crash, in
// time and memory in proportion to its length, and the lookups the program
// and the gpsd module make must answer or raise cleanly.
#include "platform/registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::RegistryData parsed = platform::RegistryData::Parse(text);
    // Every key but the roots is named by a part of a path in the text, and
    // each part follows its own separator: one key per separator at most.
    if (parsed.KeyCount() > 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\\')))
        std::abort();

    // The path of the first key line, looked up as written.
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        const std::string inner = text.substr(open + 1, close - open - 1);
        const std::size_t slash = inner.find('\\');
        if (slash != std::string::npos) {
            (void)parsed.Find(HKEY_LOCAL_MACHINE, inner.substr(slash));
            (void)parsed.Find(HKEY_CURRENT_USER, inner.substr(slash));
        }
    }

    TRegistry reg(parsed);
    reg.RootKey = HKEY_LOCAL_MACHINE;
    if (reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\GPS Intermediate Driver")) {
        try {
            (void)reg.ReadInteger("IsEnabled");
        } catch (const ERegistryException&) {
        }
        if (reg.OpenKey("gpsd", false)) {
            try {
                (void)reg.ReadString("Host");
                (void)reg.ReadInteger("Port");
            } catch (const ERegistryException&) {
            }
        }
    }
    reg.CloseKey();
    return 0;
}
