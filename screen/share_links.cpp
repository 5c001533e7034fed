#include "screen/share_links.h"

#include "core/text_helpers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Seven decimals place a point to about a centimetre, finer than any fix.
constexpr int kDecimals = 7;

bool IsUnreserved(char c)
{
    // Only ASCII letters, digits and "-._~" pass. Any other char fails, including each byte of a
    // UTF-8 sequence, since a signed byte above 0x7F is negative, so SmsLink percent-encodes it.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

}  // namespace

std::string CoordinateText(double degrees)
{
    // NaN and the infinities are written as "0" rather than as words no map or message could use.
    if (!std::isfinite(degrees))
        return "0";
    // to_chars ignores the locale, so the point stays a point under any LC_NUMERIC.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, kDecimals);
    // A magnitude too large for 64 characters in fixed form (roughly above 1e55) gives
    // value_too_large and also falls back to "0".
    if (error != std::errc())
        return "0";
    std::string text(buffer, end);
    // Fixed form with seven decimals always writes a point, so this loop stops at the point at
    // worst: "-9.1000000" becomes "-9.1", and "45.0000000" becomes "45." and then "45".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    // A tiny negative such as -0.00000001 prints as "-0.0000000" and is trimmed to "-0", which is
    // written as "0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string PositionText(double latitude, double longitude)
{
    // Longitude comes first: latitude 45.5 and longitude 9.25 give "9.25,45.5".
    return CoordinateText(longitude) + "," + CoordinateText(latitude);
}

std::string SmsLink(const std::string& body)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string link = "sms:?body=";
    for (char c : body) {
        // The comma may stand as it is in a query (RFC 3986 sub-delims).
        if (IsUnreserved(c) || c == ',') {
            link += c;
        } else {
            // The byte is made unsigned before the shift so that bytes above 0x7F index the table
            // with two valid digits. For example, "è" (0xC3 0xA8 in UTF-8) becomes "%C3%A8" and a
            // space becomes "%20".
            const auto byte = static_cast<unsigned char>(c);
            link += '%';
            link += hex[byte >> 4];
            link += hex[byte & 0x0F];
        }
    }
    return link;
}

std::string MapLink(double latitude, double longitude)
{
    const std::string lat = CoordinateText(latitude);
    const std::string lon = CoordinateText(longitude);
    // Each coordinate appears twice: in the query, and in the fragment after zoom level 17.
    return "https://www.openstreetmap.org/?mlat=" + lat + "&mlon=" + lon + "#map=17/" + lat + "/" + lon;
}

TargetCheck CheckTargetTexts(const std::string& latitudeText, const std::string& longitudeText, bool english)
{
    TargetCheck check;
    const std::string lat = Trim(latitudeText);
    const std::string lon = Trim(longitudeText);
    // A field holding only blanks counts as empty, because the texts were trimmed first.
    if (lat.empty() || lon.empty()) {
        check.message = english ? "target data unavailable. Push Get pos button to retrieve actual location"
                                : "dati obbiettivo non disponibili.Premi il pulsante Get pos per ricavare l'attuale posizione";
        return check;
    }
    const std::string incorrectItalian = "dati obbiettivo non corretti.Premi il pulsante Get pos per ricavare l'attuale posizione";
    if (!IsFloat(lat) || !IsFloat(lon)) {
        check.message = english ? "target data incorrect.  Push Get pos button to retrieve actual location" : incorrectItalian;
        return check;
    }
    try {
        check.latitude = ParseFloat(lat);
        check.longitude = ParseFloat(lon);
    } catch (const EConvertError&) {
        check.message = english ? "target data incorrect. Push Get pos button to retrieve actual location" : incorrectItalian;
        return check;
    }
    // Exactly 0,0 is refused as no position, before the range test.
    if (check.latitude == 0 && check.longitude == 0) {
        check.message = english ? "zero target coordinate. Push Get pos button to retrieve actual location"
                                : "zero coordinate target. Premi il pulsante Get pos per ricavare l'attuale posizione";
        return check;
    }
    // The bounds are inclusive: 90 and -180 pass, and 90.0000001 fails.
    if (check.latitude > 90 || check.latitude < -90 || check.longitude < -180 || check.longitude > 180) {
        check.message = english ? "target data incorrect. Out of range" : "dati obbiettivo non corretti. Oltre i limiti";
        return check;
    }
    // ok becomes true only here, after every check has passed; an early return leaves it false
    // with the message set.
    check.ok = true;
    return check;
}
