#include "modules/lensgrab/camera_device.h"

#include "platform/registry.h"

namespace lensgrab {

std::string ReadCameraDevice()
{
    try {
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        if (reg.OpenKeyReadOnly(CameraKey)) {
            const std::string device = reg.ReadString("Device");
            if (!device.empty())
                return device;
        }
    } catch (const ERegistryException&) {
        // A number where the device name belongs: as if none were set.
    }
    return DefaultCameraDevice;
}

}  // namespace lensgrab
