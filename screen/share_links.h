// What "Send position SMS" and "View target on map" hand to the user's
// programs, and the checks START makes on the target fields, which the map
// command makes too.
#pragma once

#include <string>

// A coordinate for a link or a message: "." as decimal point whatever the
// locale, at most seven decimals (about a centimetre), no trailing zeros, no
// exponent: 45.464203, -9.1, 0.
std::string CoordinateText(double degrees);

// The position as "Paste position" reads it back: longitude, ",", latitude.
std::string PositionText(double latitude, double longitude);

// An "sms:" link with no recipient and the text as its body (RFC 5724).
std::string SmsLink(const std::string& body);

// The OpenStreetMap page centred on the point with a marker on it.
std::string MapLink(double latitude, double longitude);

// START's checks on the texts of lat_input and long_input, in START's order
// and with its messages: empty after trimming, not a number, not convertible,
// both zero, out of range. ok with the two numbers, or the message to show.
struct TargetCheck {
    bool ok = false;
    double latitude = 0;
    double longitude = 0;
    std::string message;
};
TargetCheck CheckTargetTexts(const std::string& latitudeText, const std::string& longitudeText, bool english);
