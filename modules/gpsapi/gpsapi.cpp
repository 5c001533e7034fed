/*
 * Hands out GpsdSession objects as opaque driver handles and turns each session's latest fix into
 * the driver's GPS_POSITION record. GPSOpenDevice reads gpsd's address from the registry,
 * connects, and records the session in a locked set. GPSGetPosition and GPSCloseDevice accept a
 * handle only if it is in that set. GPSGetPosition holds the lock while it reads what gpsd has
 * sent without waiting and converts speed to knots and the fix time to calendar fields.
 * GPSCloseDevice removes the handle under the lock and closes the connection after releasing it.
 */
#include "modules/gpsapi/gpsapi.h"

#include "modules/gpsapi/gpsd_address.h"
#include "modules/gpsapi/gpsd_session.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

// These fail the build if an entry point's signature drifts from the function-pointer type
// declared for it.
static_assert(std::is_same_v<decltype(&GPSOpenDevice), gpsapi::OpenDeviceFn>);
static_assert(std::is_same_v<decltype(&GPSGetPosition), gpsapi::GetPositionFn>);
static_assert(std::is_same_v<decltype(&GPSCloseDevice), gpsapi::CloseDeviceFn>);

namespace {

// Metres per second in one knot (one nautical mile, 1852 m, per hour).
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

// The devices handed out and not yet closed: a handle that is not among them
// is refused rather than followed.
std::mutex devicesLock;
std::set<gpsapi::GpsdSession*> devices;

// The fix time as the record holds it; zero when gpsd gave none (or one that
// does not fit the record's fields).
GPS_FIX_TIME FixTime(const timespec& time)
{
    GPS_FIX_TIME out{};
    // A time at or before the epoch, with both fields zero or negative, counts as no fix time.
    if (time.tv_sec <= 0 && time.tv_nsec <= 0)
        return out;
    const time_t seconds = time.tv_sec;
    tm utc{};
    // A year above 65535 would not fit the 16-bit field, so it also gives zero.
    if (gmtime_r(&seconds, &utc) == nullptr || utc.tm_year + 1900 > 65535)
        return out;
    out.wYear = static_cast<std::uint16_t>(utc.tm_year + 1900);
    out.wMonth = static_cast<std::uint16_t>(utc.tm_mon + 1);
    out.wDayOfWeek = static_cast<std::uint16_t>(utc.tm_wday);
    out.wDay = static_cast<std::uint16_t>(utc.tm_mday);
    out.wHour = static_cast<std::uint16_t>(utc.tm_hour);
    out.wMinute = static_cast<std::uint16_t>(utc.tm_min);
    out.wSecond = static_cast<std::uint16_t>(utc.tm_sec);
    // Nanoseconds become milliseconds, so 999999999 ns gives 999. The clamp keeps any stray
    // tv_nsec within 0..999.
    out.wMilliseconds = static_cast<std::uint16_t>(std::clamp(time.tv_nsec / 1000000L, 0L, 999L));
    return out;
}

}  // namespace

extern "C" {

void* GPSOpenDevice(void* newLocationData, void* deviceStateChange, const char16_t* deviceName, std::uint32_t flags)
{
    (void)newLocationData;
    (void)deviceStateChange;
    (void)deviceName;
    (void)flags;
    try {
        const auto address = gpsapi::ReadGpsdAddress();
        // No address means a registry value of the wrong type or a port out of range, and the open
        // fails.
        if (!address)
            return nullptr;
        auto session = std::make_unique<gpsapi::GpsdSession>();
        if (!session->Open(address->host, address->port))
            return nullptr;
        std::lock_guard<std::mutex> guard(devicesLock);
        // The session is registered while the unique_ptr still owns it: if insert throws, the
        // catch returns null and the session is freed.
        devices.insert(session.get());
        return session.release();
    } catch (...) {
        return nullptr;  // nothing may leave a C entry point
    }
}

std::uint32_t GPSGetPosition(void* device, GPS_POSITION* position, std::uint32_t maximumAge, std::uint32_t flags)
{
    (void)flags;
    // The lock is held for the whole call, so a concurrent GPSCloseDevice cannot delete the
    // session while it is in use.
    std::lock_guard<std::mutex> guard(devicesLock);
    auto* session = static_cast<gpsapi::GpsdSession*>(device);
    if (devices.count(session) == 0)
        return gpsapi::ERROR_INVALID_HANDLE;
    if (position == nullptr || position->dwSize != sizeof(GPS_POSITION))
        return gpsapi::ERROR_INVALID_PARAMETER;
    if (!session->TakeIn())
        return gpsapi::ERROR_NOT_CONNECTED;
    const auto& fix = session->LatestFix();
    // For example, a fix received at 10000 ms, read at 12500 with maximumAge 2000, is 2500 ms old
    // and gives ERROR_NOT_READY.
    if (!fix || gpsapi::MonotonicMs() - fix->receivedMs > maximumAge)
        return gpsapi::ERROR_NOT_READY;
    position->dblLatitude = fix->latitude;
    position->dblLongitude = fix->longitude;
    // gpsd gives metres per second: 10 m/s becomes about 19.44 knots, and NaN becomes 0.
    position->flSpeed = std::isfinite(fix->speed) ? static_cast<float>(fix->speed / kMetresPerSecondPerKnot) : 0.0f;
    position->flHeading = std::isfinite(fix->track) ? static_cast<float>(fix->track) : 0.0f;
    position->flHorizontalDilutionOfPrecision = static_cast<float>(session->Hdop());
    position->stUTCTime = FixTime(fix->time);
    return gpsapi::ERROR_SUCCESS;
}

std::uint32_t GPSCloseDevice(void* device)
{
    std::unique_ptr<gpsapi::GpsdSession> session;
    {
        std::lock_guard<std::mutex> guard(devicesLock);
        auto* candidate = static_cast<gpsapi::GpsdSession*>(device);
        // Erasing first means a second close, or a use racing this one, finds no handle; the
        // socket is closed after the lock is released.
        if (devices.erase(candidate) == 0)
            return gpsapi::ERROR_INVALID_HANDLE;
        session.reset(candidate);
    }
    session->Close();
    return gpsapi::ERROR_SUCCESS;
}

}  // extern "C"
