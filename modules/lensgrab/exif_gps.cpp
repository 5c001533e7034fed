#include "modules/lensgrab/exif_gps.h"

// exiv2 0.27 hands out its images in std::auto_ptr, which C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>
#include <mutex>

namespace lensgrab {

namespace {

// Seconds of arc are stored to a millionth: far finer than the 1e-6 degree
// (about 0.1 m) a position needs.
constexpr std::int32_t kSecondsDenominator = 1000000;

std::once_flag muteOnce;

// Degrees, minutes and seconds of the magnitude of a coordinate, as three rationals.
std::string DegreesMinutesSeconds(double value)
{
    const double magnitude = std::fabs(value);
    std::int64_t degrees = static_cast<std::int64_t>(std::floor(magnitude));
    const double minutesExact = (magnitude - static_cast<double>(degrees)) * 60.0;
    std::int64_t minutes = static_cast<std::int64_t>(std::floor(minutesExact));
    std::int64_t seconds = std::llround((minutesExact - static_cast<double>(minutes)) * 60.0 * kSecondsDenominator);
    // Rounding may give a whole 60 seconds or minutes: carry it.
    if (seconds >= 60LL * kSecondsDenominator) {
        seconds -= 60LL * kSecondsDenominator;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes -= 60;
        ++degrees;
    }
    return std::to_string(degrees) + "/1 " + std::to_string(minutes) + "/1 " + std::to_string(seconds) + "/"
           + std::to_string(kSecondsDenominator);
}

}  // namespace

std::string WriteGpsPosition(const std::string& path, double latitude, double longitude)
{
    // exiv2 would print its warnings on the program's error output.
    std::call_once(muteOnce, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
        if (image.get() == nullptr)
            return "The photo's format is not known to exiv2";
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        Exiv2::Value::AutoPtr version = Exiv2::Value::create(Exiv2::unsignedByte);
        version->read("2 3 0 0");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), version.get());
        exif["Exif.GPSInfo.GPSLatitudeRef"] = latitude < 0 ? "S" : "N";
        Exiv2::URationalValue lat;
        lat.read(DegreesMinutesSeconds(latitude));
        exif["Exif.GPSInfo.GPSLatitude"] = lat;
        exif["Exif.GPSInfo.GPSLongitudeRef"] = longitude < 0 ? "W" : "E";
        Exiv2::URationalValue lon;
        lon.read(DegreesMinutesSeconds(longitude));
        exif["Exif.GPSInfo.GPSLongitude"] = lon;
        exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84";
        image->writeMetadata();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace lensgrab
#pragma GCC diagnostic pop
