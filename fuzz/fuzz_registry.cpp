// registry.txt is edited by hand: any text must parse without a crash, and the
// lookups the program and the gpsd module make must answer or raise cleanly.
#include "platform/registry.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TRegistry reg(platform::RegistryData::Parse(text));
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
