// Where the gpsd that serves positions listens, as the registry file says.
#pragma once

#include <optional>
#include <string>

namespace gpsapi {

inline constexpr const char* GpsdKey = "\\System\\CurrentControlSet\\GPS Intermediate Driver\\gpsd";
inline constexpr const char* DefaultGpsdHost = "localhost";
inline constexpr int DefaultGpsdPort = 2947;

struct GpsdAddress {
    std::string host;
    std::string port;
};

// Host and port from the registry, with the defaults for what is not there;
// nothing when a value is of the wrong type or the port is out of range.
std::optional<GpsdAddress> ReadGpsdAddress();

}  // namespace gpsapi
