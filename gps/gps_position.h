// The position record and entry points of the GPS driver library "gpsapi.dll",
// shared by the program's binding and our own module that serves them on Linux.
// The record is 344 bytes; the program reads only the fields named here, at
// the byte offsets the driver fills. Everything else is left as reserved bytes.
// The fix time tells the program whether a position is a new one or the same
// fix handed out again.
#pragma once

#include <cstddef>
#include <cstdint>

// When a fix was taken, in UTC, laid out as the driver's date and time record:
// eight 16-bit fields. All zero when the driver does not know the fix time.
struct GPS_FIX_TIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;  // 0 = Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
    bool operator==(const GPS_FIX_TIME&) const = default;
};

struct GPS_POSITION {
    std::uint32_t dwVersion;  // the caller sets 1
    std::uint32_t dwSize;     // the caller sets sizeof(GPS_POSITION)
    std::uint8_t reserved8[8];
    GPS_FIX_TIME stUTCTime;  // the fix time; zero when not known
    double dblLatitude;   // degrees, north positive
    double dblLongitude;  // degrees, east positive
    float flSpeed;        // speed over ground, knots
    float flHeading;      // course over ground, degrees
    std::uint8_t reserved56[32];
    float flHorizontalDilutionOfPrecision;  // HDOP; NaN when not known
    std::uint8_t reserved92[252];
};

static_assert(offsetof(GPS_POSITION, dwVersion) == 0);
static_assert(offsetof(GPS_POSITION, dwSize) == 4);
static_assert(sizeof(GPS_FIX_TIME) == 16);
static_assert(offsetof(GPS_POSITION, stUTCTime) == 16);
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32);
static_assert(offsetof(GPS_POSITION, dblLongitude) == 40);
static_assert(offsetof(GPS_POSITION, flSpeed) == 48);
static_assert(offsetof(GPS_POSITION, flHeading) == 52);
static_assert(offsetof(GPS_POSITION, flHorizontalDilutionOfPrecision) == 88);
static_assert(sizeof(GPS_POSITION) == 344);

namespace gpsapi {

inline constexpr std::uint32_t PositionVersion = 1;

// Result codes of the entry points.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;      // not a device this library opened
inline constexpr std::uint32_t ERROR_NOT_READY = 21;          // no fix, or none young enough
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;  // no record, or a record of another size
inline constexpr std::uint32_t ERROR_NOT_CONNECTED = 2250;    // the position service went away

// GPSOpenDevice(new-location event, device-state event, device name, flags):
// a device handle, or null when no device could be opened.
using OpenDeviceFn = void* (*)(void* newLocationData, void* deviceStateChange, const char16_t* deviceName,
                               std::uint32_t flags);
// GPSGetPosition(device, record, maximum age in ms, flags): ERROR_SUCCESS when
// the record was filled from a fix no older than the maximum age.
using GetPositionFn = std::uint32_t (*)(void* device, GPS_POSITION* position, std::uint32_t maximumAge,
                                        std::uint32_t flags);
// GPSCloseDevice(device): ERROR_SUCCESS when the device was closed.
using CloseDeviceFn = std::uint32_t (*)(void* device);

}  // namespace gpsapi
