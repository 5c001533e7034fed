// Feeds arbitrary receiver text to the NMEA parser: it must never crash or
// raise, and its results must stay within what the sentences can give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gps/nmea_parser.h"

namespace {
void Check(bool ok)
{
    if (!ok)
        std::abort();
}
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CNMEAparser p(text);

    Check(p.FixQuality % 10 == 0 && p.FixQuality >= 0 && p.FixQuality <= 50);
    Check(p.Checksum.size() == 2 && IsUpperHex(p.Checksum[0]) && IsUpperHex(p.Checksum[1]));
    // Only a $GPGSA can rate the fix; only a $GPRMC with status A can make the
    // result valid or set a position, course or speed.
    if (p.FixQuality != 0)
        Check(text.find("$GPGSA") != std::string::npos);
    if (p.Valid || p.Latitude != 0.0 || p.Longitude != 0.0 || p.Course != 0.0 || p.SpeedKnots != 0.0) {
        Check(text.find("$GPRMC") != std::string::npos);
        Check(text.find(",A,") != std::string::npos);
    }
    return 0;
}
