// The position in a JPEG file's EXIF GPS fields, by exiv2.
#pragma once

#include <string>

namespace lensgrab {

// Writes GPSVersionID 2.3, the latitude and longitude as degrees, minutes and
// seconds (the seconds to a millionth) with their N/S and E/W references, and
// the datum WGS-84 into the file at path (a Linux path). Empty on success,
// otherwise the reason.
std::string WriteGpsPosition(const std::string& path, double latitude, double longitude);

}  // namespace lensgrab
