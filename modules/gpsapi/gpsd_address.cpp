/*
 * Starts from the default host and port and replaces each with the registry's value when there is
 * one. A missing key keeps both defaults. A value of the wrong type or a port out of range gives
 * nothing, so the open fails.
 */
#include "modules/gpsapi/gpsd_address.h"

#include "platform/registry.h"

namespace gpsapi {

std::optional<GpsdAddress> ReadGpsdAddress()
{
    GpsdAddress address{DefaultGpsdHost, std::to_string(DefaultGpsdPort)};
    try {
        TRegistry reg;
        reg.RootKey = HKEY_LOCAL_MACHINE;
        if (!reg.OpenKeyReadOnly(GpsdKey))
            return address;
        const std::string host = reg.ReadString("Host");
        // An empty host string keeps the default host.
        if (!host.empty())
            address.host = host;
        if (reg.ValueExists("Port")) {
            const std::int32_t port = reg.ReadInteger("Port");
            // A port of 0 or 70000 gives nothing rather than falling back to 2947.
            if (port < 1 || port > 65535)
                return std::nullopt;
            address.port = std::to_string(port);
        }
    } catch (const ERegistryException&) {
        return std::nullopt;  // a string where a number belongs, or the reverse
    }
    return address;
}

}  // namespace gpsapi
