#include "gps/gps_api.h"

#include "gps/fix_quality.h"

#include "core/shared_state.h"
#include "platform/clock.h"

#include <cmath>
#include <cstring>

bool GpsApiLoaded = false;
HMODULE hGpsApiLib = 0;
void* hGpsDevice = nullptr;
TExitProc GpsApiSavedExitProc = nullptr;

namespace {

// Loader results below this are error codes, not modules.
constexpr HMODULE kFirstValidModule = 32;

// The driver hands out its latest fix for as long as it is younger than the
// maximum age the program asks for, also when the receiver has fallen silent.
// A fix whose time has not moved on is the same fix again: it still counts on
// the poll after the one that first saw it (the timer and the receiver keep
// no common beat, so two ticks may fall between two fixes), and is no update
// after that, so that the display greys as it does for a silent serial receiver.
constexpr std::uint32_t kSameFixCountsForMs = 1500;

// The fix time of the latest successful poll, and the tick count when a poll
// first saw it.
bool seenFix = false;
GPS_FIX_TIME seenFixTime{};
std::uint32_t seenFixAt = 0;

// True when a fix with this time has been handed out for too long to count
// as an update any more. A driver that gives no fix time cannot be judged:
// its fixes count as long as it hands them out.
bool SameFixTooLong(const GPS_FIX_TIME& fixTime)
{
    if (fixTime == GPS_FIX_TIME{}) {
        seenFix = false;
        return false;
    }
    const std::uint32_t now = GetTickCount();
    if (!seenFix || !(fixTime == seenFixTime)) {
        seenFix = true;
        seenFixTime = fixTime;
        seenFixAt = now;
        return false;
    }
    // Unsigned difference: right across the wrap of the tick count.
    return static_cast<std::uint32_t>(now - seenFixAt) > kSameFixCountsForMs;
}

// The driver function of that name, or null when there is none to call.
template <typename Fn>
Fn DriverFunction(const char16_t* name)
{
    if (!GpsApiLoaded)
        return nullptr;
    return reinterpret_cast<Fn>(GetProcAddressW(hGpsApiLib, name));
}

}  // namespace

void LoadGpsApi()
{
    if (GpsApiLoaded)
        return;
    hGpsApiLib = LoadLibraryW(u"gpsapi.dll");
    if (hGpsApiLib >= kFirstValidModule) {
        GpsApiLoaded = true;
        GpsApiSavedExitProc = ExitProc;
        ExitProc = UnloadGpsApi;
    } else {
        GpsApiLoaded = false;
    }
}

void UnloadGpsApi()
{
    ExitProc = GpsApiSavedExitProc;
    FreeLibrary(hGpsApiLib);
    // The freed handle must never reach a symbol lookup again.
    GpsApiLoaded = false;
    hGpsApiLib = 0;
}

bool OpenGpsDevice()
{
    const auto open = DriverFunction<gpsapi::OpenDeviceFn>(u"GPSOpenDevice");
    if (open == nullptr)
        return false;
    seenFix = false;  // a new device: its first fix is news
    hGpsDevice = open(nullptr, nullptr, nullptr, 0);
    return hGpsDevice != nullptr;
}

bool CloseGpsDevice()
{
    const auto close = DriverFunction<gpsapi::CloseDeviceFn>(u"GPSCloseDevice");
    if (close == nullptr)
        return true;  // nothing can have been opened through a missing library or entry point
    if (hGpsDevice == nullptr)
        return true;
    if (close(hGpsDevice) != gpsapi::ERROR_SUCCESS)
        return false;  // still open: a later close tries again
    hGpsDevice = nullptr;
    return true;
}

std::int32_t FixQualityFromHdop(float h, std::int32_t current)
{
    // Every bound of the table is exact in single precision, so rating the
    // widened value is the same as comparing in single precision.
    if (std::isnan(h))
        return current;
    return FixQualityFromHdop(static_cast<double>(h));
}

bool GetGpsPosition(double& latitude, double& longitude, double& heading, double& speed, std::int32_t& fixQuality,
                    GPS_FIX_TIME* fixTime)
{
    const auto getPosition = DriverFunction<gpsapi::GetPositionFn>(u"GPSGetPosition");
    if (getPosition == nullptr)
        return false;
    GPS_POSITION position;
    std::memset(&position, 0, sizeof position);
    position.dwVersion = gpsapi::PositionVersion;
    position.dwSize = sizeof position;
    if (getPosition(hGpsDevice, &position, GpsMaximumAgeMs, 0) != gpsapi::ERROR_SUCCESS)
        return false;
    latitude = position.dblLatitude;
    longitude = position.dblLongitude;
    heading = position.flHeading;
    speed = position.flSpeed;
    fixQuality = FixQualityFromHdop(position.flHorizontalDilutionOfPrecision, fixQuality);
    if (fixTime != nullptr)
        *fixTime = position.stUTCTime;
    return true;
}

bool PollGpsApi()
{
    try {
        double latitude = 0;
        double longitude = 0;
        double speed = 0;
        double heading = Heading;
        std::int32_t fixQuality = FixQuality;
        GPS_FIX_TIME fixTime{};
        if (!GetGpsPosition(latitude, longitude, heading, speed, fixQuality, &fixTime) || SameFixTooLong(fixTime))
            return false;
        CurLat = latitude;
        CurLon = longitude;
        Heading = heading;
        Speed = speed * KnotsToKmh;
        FixQuality = fixQuality;
        return true;
    } catch (...) {
        return false;  // a poll never lets an error out: the next tick tries again
    }
}
