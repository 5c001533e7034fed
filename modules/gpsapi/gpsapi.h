// gpsapi.so: the GPS driver library "gpsapi.dll" for Linux. Positions come
// from gpsd (the Linux position service) through libgps. The entry points keep
// the driver's calls, results and record (gps/gps_position.h).
//
// Which gpsd: the registry file's key
//   HKEY_LOCAL_MACHINE\System\CurrentControlSet\GPS Intermediate Driver\gpsd
// with the string value "Host" (default "localhost") and the integer value
// "Port" (default 2947), read at every open. A value of the wrong type or a
// port outside 1..65535 makes the open fail.
#pragma once

#include "gps/gps_position.h"

#include <cstdint>

#define GPSAPI_EXPORT __attribute__((visibility("default")))

extern "C" {

// Connects to gpsd and starts its stream of reports. The events, the device
// name and the flags are not used: there is one position service. Null when
// gpsd cannot be reached, or has not taken the connection within a few
// seconds (a listener that never accepts, a host that drops packets).
GPSAPI_EXPORT void* GPSOpenDevice(void* newLocationData, void* deviceStateChange, const char16_t* deviceName,
                                  std::uint32_t flags);

// Takes in what gpsd has sent so far, without waiting, and fills latitude,
// longitude, speed (knots), heading, HDOP (NaN when neither gpsd's satellite
// report nor the receiver's GSA sentence gave one) and the fix time (zero
// when gpsd gave none) from the latest fix. The same fix is handed out again
// until a newer one comes or it is too old; its fix time tells them apart. Fails with ERROR_NOT_READY when there is no fix or
// it was received more than maximumAge milliseconds ago, and with
// ERROR_NOT_CONNECTED once gpsd has gone away (close and open again).
GPSAPI_EXPORT std::uint32_t GPSGetPosition(void* device, GPS_POSITION* position, std::uint32_t maximumAge,
                                           std::uint32_t flags);

// Ends the session with gpsd.
GPSAPI_EXPORT std::uint32_t GPSCloseDevice(void* device);

}  // extern "C"
