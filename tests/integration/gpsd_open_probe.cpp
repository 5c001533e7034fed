// One open of the gpsapi module, as the program makes it, in a process of its
// own: test_gpsd runs it where the name lookup is under the test's control.
// The registry file beside this executable says where gpsd is.
// Exit code: 0 the open gave up (no device), 1 it gave a device, 2 the module
// or its entry points are missing.
#include "gps/gps_position.h"
#include "platform/dynlib.h"

int main()
{
    platform::DlopenLoader loader(QM_PROGRAM_DIR);
    const HMODULE module = loader.Load(u"gpsapi.dll");
    const auto open = reinterpret_cast<gpsapi::OpenDeviceFn>(loader.Symbol(module, u"GPSOpenDevice"));
    if (open == nullptr)
        return 2;
    return open(nullptr, nullptr, nullptr, 0) == nullptr ? 0 : 1;
}
