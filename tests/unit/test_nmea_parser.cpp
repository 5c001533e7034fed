/*
 * Checks CNMEAparser, which decodes a whole buffer of NMEA sentences in its constructor. Position,
 * speed and course come from the first $GPRMC, FixQuality from the HDOP of the first $GPGSA, and
 * Checksum from the last sentence body it computed. Table-driven cases feed it valid, damaged and
 * mixed text. One fixture swaps the global NumberFormat to show the numbers read the same under
 * either decimal separator. FixQualityFromHdop is also tested directly, for its bands and for
 * never rating a better HDOP lower.
 */
#include "gps/nmea_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

#include "gps/fix_quality.h"

namespace {

// "$" + body + "*" + the body's XOR checksum, as a receiver sends it.
std::string Sentence(const std::string& body)
{
    // XOR of every body byte, written by %02X as two uppercase hex digits; the four-byte tail
    // holds the star, both digits and the terminator.
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

const std::string kRmc = "$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W*6A";
const std::string kGga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kGsv = Sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
// 4807.038 is degrees and minutes: 48 + 7.038/60 = 48.1173°. Likewise 01131.000 gives 11 + 31/60 ≈
// 11.51667°.
const double kLat = 48 + 7.038 / 60.0;
const double kLon = 11 + 31.000 / 60.0;

struct RmcCase {
    const char* what;
    std::string text;
    bool valid;
    double latitude;
    double longitude;
    double knots;
    double course;
};

void PrintTo(const RmcCase& c, std::ostream* os) { *os << c.what; }

class RmcTable : public ::testing::TestWithParam<RmcCase> {};

TEST_P(RmcTable, Decodes)
{
    const RmcCase& c = GetParam();
    const CNMEAparser p(c.text);
    EXPECT_EQ(p.Valid, c.valid);
    EXPECT_DOUBLE_EQ(p.Latitude, c.latitude);
    EXPECT_DOUBLE_EQ(p.Longitude, c.longitude);
    EXPECT_DOUBLE_EQ(p.SpeedKnots, c.knots);
    EXPECT_DOUBLE_EQ(p.Course, c.course);
    EXPECT_EQ(p.FixQuality, 0);  // no GSA in any of these
}

// The expected values show the decoding order: latitude, longitude, course, then speed. Decoding
// stops at the first bad field and keeps what came before, so a broken speed still leaves the
// course set. Only the first GPRMC counts, even when a later one is good. Only the GP talker is
// read, and the checksum must be two uppercase digits. Three-digit degrees: 17959.940 W is -(179 +
// 59.94/60).
INSTANTIATE_TEST_SUITE_P(
    CNMEAparser, RmcTable,
    ::testing::Values(
        RmcCase{"among other sentences", kGga + "\r\n" + kRmc + "\r\n" + kGsv + "\r\n", true, kLat, kLon, 22.6, 84.4},
        RmcCase{"after a partial sentence", "8,N,01131.000,E*1F\r\n" + kRmc + "\r\n$GPGS", true, kLat, kLon, 22.6, 84.4},
        RmcCase{"lowercase checksum", "$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W*6a", false, 0, 0, 0, 0},
        RmcCase{"south and west", "$GPRMC,,A,4807.038,S,01131.000,W,022.6,084.4,,003.1,W*65", true, -kLat, -kLon, 22.6, 84.4},
        RmcCase{"lowercase n is south", Sentence("GPRMC,,A,4807.038,n,01131.000,E,022.6,084.4,,003.1,W"), true, -kLat, kLon, 22.6, 84.4},
        RmcCase{"broken course", "$GPRMC,,A,4807.038,N,01131.000,E,022.6,abc,,003.1,W*2C", false, kLat, kLon, 0, 0},
        RmcCase{"broken speed after good course", Sentence("GPRMC,,A,4807.038,N,01131.000,E,x,084.4,,003.1,W"), false, kLat, kLon, 0, 84.4},
        RmcCase{"broken longitude", Sentence("GPRMC,,A,4807.038,N,0113a.000,E,022.6,084.4,,003.1,W"), false, kLat, 0, 0, 0},
        RmcCase{"void status", Sentence("GPRMC,,V,4807.038,N,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"empty status", Sentence("GPRMC,,,4807.038,N,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"empty north/south", Sentence("GPRMC,,A,4807.038,,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"decimal degrees refused", Sentence("GPRMC,,A,48.1173,N,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"no point in latitude", Sentence("GPRMC,,A,4807,N,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"three-digit degrees", Sentence("GPRMC,,A,4807.038,N,17959.940,W,,,,,"), true, kLat, -(179 + 59.94 / 60.0), 0, 0},
        RmcCase{"ends after field 6", "$GPRMC,,A,4807.038,N,01131.000,E*33", true, kLat, -kLon, 0, 0},
        RmcCase{"empty course keeps speed", Sentence("GPRMC,,A,4807.038,N,01131.000,E,3.5,,,,"), true, kLat, kLon, 3.5, 0},
        RmcCase{"first RMC decides, bad checksum", "$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W*6B\r\n" + kRmc, false, 0, 0, 0, 0},
        RmcCase{"first RMC decides, good", kRmc + "\r\n" + Sentence("GPRMC,,A,0100.000,N,00200.000,E,1,2,,,"), true, kLat, kLon, 22.6, 84.4},
        RmcCase{"another talker", Sentence("GNRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W"), false, 0, 0, 0, 0},
        RmcCase{"no star", "$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W", false, 0, 0, 0, 0},
        RmcCase{"one character after the star", "$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W*6", false, 0, 0, 0, 0},
        RmcCase{"empty text", "", false, 0, 0, 0, 0},
        RmcCase{"binary noise", std::string("\0\xff$*\x80,,", 8), false, 0, 0, 0, 0}),
    [](const auto& info) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_'; "south and west" becomes south_and_west.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// ---------------------------------------------------------------- GSA

class NmeaUnderLocale : public ::testing::TestWithParam<TNumberFormat> {
protected:
    // Swaps in the parameter's NumberFormat, and TearDown puts the saved one back, so later tests
    // see the original separators.
    void SetUp() override
    {
        saved_ = NumberFormat;
        NumberFormat = GetParam();
    }
    void TearDown() override { NumberFormat = saved_; }

private:
    TNumberFormat saved_;
};

std::string GsaWithHdop(const std::string& hdop)
{
    // HDOP is field 16, counting the talker as 0: twelve satellite slots fill fields 3 to 14, PDOP
    // 2.5 is 15 and VDOP 2.1 is 17.
    return Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5," + hdop + ",2.1");
}

TEST_P(NmeaUnderLocale, FixQualityFromGsaHdop)
{
    // Read through a sentence: 0.8 to 1 rates 50, 1.5 to 3.99 rates 40, 4 rates 30, 8.5 rates 20
    // and 20.9 rates 10. Zero, negatives, empty or non-numeric text and 21 rate 0, while exponent
    // notation such as 1e0 is accepted.
    const struct {
        std::string hdop;
        int quality;
    } cases[] = {
        {"1", 50},   {"1.0", 50}, {"2", 40},    {"3.99", 40}, {"4", 30},   {"8.5", 20},
        {"20.9", 10}, {"21", 0},  {"0", 0},     {"-1", 0},    {"-0.5", 0}, {"", 0},
        {"abc", 0},  {"0.8", 50}, {"1.5", 40},  {"1e0", 50},
    };
    for (const auto& c : cases) {
        const CNMEAparser p(GsaWithHdop(c.hdop) + "\r\n" + kRmc);
        EXPECT_EQ(p.FixQuality, c.quality) << "HDOP '" << c.hdop << "'";
        EXPECT_TRUE(p.Valid) << "a GSA never stops the RMC, HDOP '" << c.hdop << "'";
    }
}

TEST_P(NmeaUnderLocale, RmcNumbersUseThePointInEveryLocale)
{
    const CNMEAparser p(kRmc);
    EXPECT_TRUE(p.Valid);
    EXPECT_DOUBLE_EQ(p.Latitude, kLat);
    EXPECT_DOUBLE_EQ(p.SpeedKnots, 22.6);
}

// The second format makes the comma the decimal separator; the RMC numbers must still read with
// their point.
INSTANTIATE_TEST_SUITE_P(CNMEAparser, NmeaUnderLocale,
                         ::testing::Values(TNumberFormat{'.', ','}, TNumberFormat{',', '.'}),
                         [](const auto& info) {
                             return std::string(info.param.DecimalSeparator == '.' ? "Point" : "Comma");
                         });

// None of these texts holds a GPRMC, so Valid stays false and Latitude 0. FixQuality comes only
// from a first GPGSA with a correct uppercase checksum and every field up to VDOP: the example's
// HDOP 2.3 rates 40, and 5.0 between other sentences rates 30.
TEST(CNMEAparserGsa, ChecksumAndFieldCountDecide)
{
    const struct {
        const char* what;
        std::string text;
        int quality;
    } cases[] = {
        {"example", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,2.3,2.1*3A", 40},
        {"lowercase checksum", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,2.3,2.1*3a", 0},
        {"cut short after field 16", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3"), 0},
        {"only 16 fields", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,1.0"), 0},
        {"no star", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,2.3,2.1", 0},
        {"first GSA decides", "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,2.3,2.1*3B\r\n" + GsaWithHdop("1"), 0},
        {"another talker", Sentence("GNGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.0,2.1"), 0},
        {"between other sentences", kGga + "\r\n" + GsaWithHdop("5.0") + "\r\n" + kGsv, 30},
    };
    for (const auto& c : cases) {
        const CNMEAparser p(c.text);
        EXPECT_EQ(p.FixQuality, c.quality) << c.what;
        EXPECT_FALSE(p.Valid) << c.what;
        EXPECT_EQ(p.Latitude, 0.0) << c.what;
    }
}

// ---------------------------------------------------------------- checksum

TEST(CNMEAparserChecksum, IsTheLastComputedTwoUppercaseDigits)
{
    // Checksum is the value computed from the body, not the digits in the text, so the lowercase
    // 6a still reads 6A. For a$b*03 the body is ab, and 0x61 XOR 0x62 is 0x03; a newline body
    // gives 0A, padded to two digits.
    const struct {
        std::string text;
        const char* checksum;
    } cases[] = {
        {kRmc, "6A"},
        {"$GPRMC,,A,4807.038,N,01131.000,E,022.6,084.4,,003.1,W*6a", "6A"},
        {"", "00"},                 // no star: the empty body
        {"\n*0A", "0A"},            // zero-padded
        {"a$b*03", "03"},           // every '$' is skipped, not only the first
        {GsaWithHdop("1.0") + "\r\n" + kRmc, "6A"},  // the RMC step runs last
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNMEAparser(c.text).Checksum, c.checksum) << "text '" << c.text << "'";
}

// ---------------------------------------------------------------- fix quality

TEST(FixQualityFromHdop, TableAndTheRangesItLeavesOpen)
{
    // Bands the table pins: 0.01 to 1.0 rates 50, 1.5 to below 4 rates 40, 4 to below 7 rates 30,
    // 7 to below 9 rates 20, 9 to below 21 rates 10, and 21 or more, 0 or below rate 0. The point
    // between 1.0 and 1.5 where 50 turns into 40 is not pinned.
    const struct {
        double hdop;
        int quality;
    } cases[] = {
        {1.0, 50},  {0.5, 50},  {0.01, 50}, {1.5, 40},   {1.99, 40}, {2.0, 40},  {3.999, 40},
        {4.0, 30},  {6.99, 30}, {7.0, 20},  {8.99, 20},  {9.0, 10},  {20.99, 10}, {21.0, 0},
        {99.9, 0},  {0.0, 0},   {-1.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixQualityFromHdop(c.hdop), c.quality) << c.hdop;
}

TEST(FixQualityFromHdop, ABetterFixNeverRatesLower)
{
    // Sweeps 0.001 to 25 in steps of 0.001. Each HDOP is computed as i * 0.001, so rounding does
    // not pile up. The sweep starts above 0 because 0 itself rates 0 and would break the order.
    int previous = FixQualityFromHdop(0.001);
    for (int i = 2; i <= 25000; ++i) {
        const double h = i * 0.001;
        const int q = FixQualityFromHdop(h);
        EXPECT_LE(q, previous) << "HDOP " << h;
        previous = q;
    }
}

}  // namespace
