// Reads position, speed, course and fix quality out of a block of NMEA 0183
// text from a GPS receiver: the first "$GPRMC" and the first "$GPGSA" sentence,
// each only when its checksum is right. Everything happens in the constructor.
#pragma once

#include <cstdint>
#include <string>

#include "core/text_helpers.h"

class CNMEAparser {
public:
    // Any text, empty included, gives an object; nothing is raised.
    explicit CNMEAparser(const std::string& text);

    bool Valid = false;         // an RMC sentence was decoded completely
    double Latitude = 0.0;      // degrees, north positive
    double Longitude = 0.0;     // degrees, east positive
    std::string Checksum;       // the checksum computed last, two uppercase hex digits
    std::int32_t FixQuality = 0;  // 0..50 from the GSA HDOP, 50 best
    double SpeedKnots = 0.0;    // speed over ground as the RMC carries it
    double Course = 0.0;        // course over ground in degrees as the RMC carries it

private:
    void ParseGPGSA(const std::string& text);
    bool ParseGPRMC(const std::string& text);
    bool DecodeRMC(const StringArray& fields);
    bool ChecksumOK(const std::string& sentence);
    std::string CalcChecksum(const std::string& text);
};
