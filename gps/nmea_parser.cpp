#include "gps/nmea_parser.h"

#include <exception>

#include "gps/fix_quality.h"

namespace {

const char kGsaTag[] = "$GPGSA";
const char kRmcTag[] = "$GPRMC";

// Field numbers of the two sentences (field 0 is the tag).
constexpr std::size_t kGsaHdop = 16;
constexpr std::size_t kRmcStatus = 2;
constexpr std::size_t kRmcLatitude = 3;
constexpr std::size_t kRmcNorthSouth = 4;
constexpr std::size_t kRmcLongitude = 5;
constexpr std::size_t kRmcEastWest = 6;
constexpr std::size_t kRmcSpeed = 7;
constexpr std::size_t kRmcCourse = 8;

// A field beyond the last one of the sentence reads as empty.
const std::string& Field(const StringArray& fields, std::size_t n)
{
    static const std::string empty;
    return n < fields.size() ? fields[n] : empty;
}

// The first sentence with the tag: from the tag (or, when the text lacks it,
// from the start) up to the first '*' and the two checksum characters after it.
// Without a '*' only the first two characters are taken; they fail the checksum.
std::string CutSentence(const std::string& text, const char* tag)
{
    std::size_t start = text.find(tag);
    if (start == std::string::npos)
        start = 0;
    const std::size_t star = text.find('*', start);
    if (star == std::string::npos)
        return text.substr(start, 2);
    return text.substr(start, star - start + 3);
}

// ddmm.mmm (or dddmm.mmm): the two digits before the point and the fraction
// are minutes, every digit before them is degrees.
double DegreesFromNmea(const std::string& field)
{
    const std::size_t point = field.find('.');
    std::string degrees;
    std::string minutes;
    if (point != std::string::npos && point >= 3) {
        degrees = field.substr(0, point - 2);
        minutes = field.substr(point - 2);
    }
    // An empty degree text is not a number and raises here.
    const double whole = ParseFloat(degrees);
    return whole + ParseFloat(minutes) / 60.0;
}

}  // namespace

CNMEAparser::CNMEAparser(const std::string& text)
{
    try {
        if (text.find(kGsaTag) != std::string::npos)
            ParseGPGSA(text);
        Valid = ParseGPRMC(text);
    } catch (...) {
        // A receiver's garbage must never escape into the poll.
        Valid = false;
    }
}

void CNMEAparser::ParseGPGSA(const std::string& text)
{
    try {
        const std::string sentence = CutSentence(text, kGsaTag);
        if (!ChecksumOK(sentence))
            return;
        const StringArray fields = SplitString(sentence, ',');
        if (fields.size() <= kGsaHdop || fields[kGsaHdop].empty())
            return;
        FixQuality = FixQualityFromHdop(ParseFloat(fields[kGsaHdop]));
    } catch (const std::exception&) {
        // A broken GSA only costs the fix quality; the RMC is still read.
    }
}

bool CNMEAparser::ParseGPRMC(const std::string& text)
{
    const std::string sentence = CutSentence(text, kRmcTag);
    if (!ChecksumOK(sentence))
        return false;
    const StringArray fields = SplitString(sentence, ',');
    if (Field(fields, 0) != kRmcTag)
        return false;
    return DecodeRMC(fields);
}

bool CNMEAparser::DecodeRMC(const StringArray& fields)
{
    if (Field(fields, kRmcStatus) != "A")
        return false;
    for (std::size_t n : {kRmcLatitude, kRmcNorthSouth, kRmcLongitude, kRmcEastWest})
        if (Field(fields, n).empty())
            return false;
    try {
        // Stored one by one, so a later bad field leaves the earlier ones set.
        const double lat = DegreesFromNmea(Field(fields, kRmcLatitude));
        Latitude = Field(fields, kRmcNorthSouth) == "N" ? lat : -lat;
        const double lon = DegreesFromNmea(Field(fields, kRmcLongitude));
        Longitude = Field(fields, kRmcEastWest) == "E" ? lon : -lon;
        if (!Field(fields, kRmcCourse).empty())
            Course = ParseFloat(Field(fields, kRmcCourse));
        if (!Field(fields, kRmcSpeed).empty())
            SpeedKnots = ParseFloat(Field(fields, kRmcSpeed));
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

bool CNMEAparser::ChecksumOK(const std::string& sentence)
{
    const std::size_t star = sentence.find('*');
    const std::string body = star == std::string::npos ? std::string() : sentence.substr(0, star);
    Checksum = CalcChecksum(body);
    const std::string sent =
        star == std::string::npos ? sentence.substr(0, 2) : sentence.substr(star + 1);
    return sent == Checksum;
}

std::string CNMEAparser::CalcChecksum(const std::string& text)
{
    unsigned sum = 0;
    for (char ch : text) {
        if (ch == '*')
            break;
        if (ch != '$')
            sum ^= static_cast<unsigned char>(ch);
    }
    static const char kHex[] = "0123456789ABCDEF";
    return {kHex[(sum >> 4) & 0xF], kHex[sum & 0xF]};
}
