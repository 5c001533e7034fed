/*
 * Tests the helpers for a gpsd stream. ReportLines cuts a byte stream into lines of bounded
 * length, KindOf sorts a line into position, satellite, sentence or other, GsaHdop takes the HDOP
 * out of a checksummed GSA sentence, and IsUsableFix judges a decoded fix. Split and SplitAt feed
 * one input in differently sized pieces and gather the lines, skip counts and held bytes into an
 * Outcome. That Outcome must be the same for every way of cutting. The classifier cases pin the
 * exact text a report must begin with and reject any line that names a class twice.
 */
#include "modules/gpsapi/report_lines.h"
#include "modules/gpsapi/usable_fix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using gpsapi::ReportLines;
using namespace std::string_literals;

// The limit counts everything before the LF, a CR included: a line of kMax − 1 bytes is kept,
// while one of kMax bytes is dropped.
constexpr std::size_t kMax = ReportLines::MaxLength;

// What a run leaves behind: the lines taken out, the counts of dropped lines and bytes, and the
// bytes still held for an unfinished line; the defaulted == compares all four.
struct Outcome {
    std::vector<std::string> lines;
    std::uint64_t skippedLines = 0;
    std::uint64_t skippedBytes = 0;
    std::size_t held = 0;
    bool operator==(const Outcome&) const = default;
};

// Feeds the input in pieces of the given size (the whole input at once for
// 0), taking each line out as it completes.
Outcome Split(const std::string& input, std::size_t piece)
{
    ReportLines lines;
    Outcome out;
    const std::size_t step = piece == 0 ? std::max<std::size_t>(input.size(), 1) : piece;
    for (std::size_t at = 0; at < input.size(); at += step) {
        const char* bytes = input.data() + at;
        std::size_t count = std::min(step, input.size() - at);
        // Take may stop early at a line end, so each piece is fed again from where it stopped
        // until it is used up. Each line is collected right after the call that completed it,
        // before a later call replaces it.
        while (count > 0) {
            const std::size_t taken = lines.Take(bytes, count);
            // Take must move on by at least one byte whenever it is given bytes, or this loop
            // would never end, and it must never go past the bytes given.
            EXPECT_GE(taken, 1u);
            EXPECT_LE(taken, count);
            bytes += taken;
            count -= taken;
            if (lines.HasLine())
                out.lines.push_back(lines.Line());
        }
    }
    out.skippedLines = lines.SkippedLines();
    out.skippedBytes = lines.SkippedBytes();
    out.held = lines.Held();
    return out;
}

// Two pieces cut at the given place.
Outcome SplitAt(const std::string& input, std::size_t cut)
{
    ReportLines lines;
    Outcome out;
    // Only two substrings are fed, so a chosen line end or limit boundary can be made to fall
    // exactly on the cut.
    for (const std::string& piece : {input.substr(0, cut), input.substr(cut)}) {
        for (std::size_t at = 0; at < piece.size();) {
            at += lines.Take(piece.data() + at, piece.size() - at);
            if (lines.HasLine())
                out.lines.push_back(lines.Line());
        }
    }
    out.skippedLines = lines.SkippedLines();
    out.skippedBytes = lines.SkippedBytes();
    out.held = lines.Held();
    return out;
}

struct SplitCase {
    const char* name;
    std::string input;
    Outcome expected;
};

std::string Repeat(std::size_t n, char c) { return std::string(n, c); }

const std::vector<SplitCase>& SplitCases()
{
    // Dropped bytes include the line end: kMax x's plus LF make kMax + 1. In the last case kMax +
    // 1 p's with LF (kMax + 2) and kMax CRs with LF (kMax + 1) give 2 × kMax + 3, and the final c
    // stays held. An unfinished line is dropped and counted as soon as it reaches kMax bytes, so
    // nothing is held; at kMax − 1 bytes it is still held.
    static const std::vector<SplitCase> cases = {
        {"nothing", "", {}},
        {"one line", "{\"class\":\"TPV\"}\n", {{"{\"class\":\"TPV\"}"}}},
        {"two lines", "a\nbc\n", {{"a", "bc"}}},
        {"CR before LF", "a\r\nb\r\n", {{"a", "b"}}},
        {"only one CR goes", "a\r\r\n", {{"a\r"}}},
        {"CR inside stays", "a\rb\n\rc\n", {{"a\rb", "\rc"}}},
        {"empty lines", "\n\r\n\n", {{"", "", ""}}},
        {"unfinished line is held", "a\nbcd", {{"a"}, 0, 0, 3}},
        {"CR without LF is held", "a\r", {{}, 0, 0, 2}},
        {"NUL bytes are bytes", "a\0b\n\0\n\0"s, {{"a\0b"s, "\0"s}, 0, 0, 1}},
        {"longest kept", Repeat(kMax - 1, 'x') + "\n", {{Repeat(kMax - 1, 'x')}}},
        {"longest kept with CR", Repeat(kMax - 2, 'x') + "\r\n", {{Repeat(kMax - 2, 'x')}}},
        {"one byte too long", Repeat(kMax, 'x') + "\nok\n", {{"ok"}, 1, kMax + 1, 0}},
        {"CR makes it too long", Repeat(kMax - 1, 'x') + "\r\nok\r\n", {{"ok"}, 1, kMax + 1, 0}},
        {"too long, unfinished", "a\n" + Repeat(kMax, 'y'), {{"a"}, 1, kMax, 0}},
        {"unfinished, one short of too long", Repeat(kMax - 1, 'y'), {{}, 0, 0, kMax - 1}},
        {"very long between lines", "a\n" + Repeat(3 * kMax + 5, 'z') + "\n\nb\n", {{"a", "", "b"}, 1, 3 * kMax + 6, 0}},
        {"two too long in a row", Repeat(kMax + 1, 'p') + "\n" + Repeat(kMax, '\r') + "\n" + "c",
         {{}, 2, 2 * kMax + 3, 1}},
    };
    return cases;
}

// However the stream is cut into pieces, the same lines come out.
TEST(ReportLines, LinesDoNotDependOnHowTheStreamIsCut)
{
    for (const SplitCase& c : SplitCases()) {
        SCOPED_TRACE(c.name);
        // Pieces of one to seven bytes split every line end, CR from LF included; the larger sizes
        // fall one byte either side of 4096 and 8192.
        for (std::size_t piece : {0u, 1u, 2u, 3u, 7u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(Split(c.input, piece), c.expected);
        }
        // Short inputs are cut at every position, which includes each cut between a CR and its LF.
        if (c.input.size() <= 64) {
            for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
                SCOPED_TRACE(cut);
                EXPECT_EQ(SplitAt(c.input, cut), c.expected);
            }
        } else {
            // Cuts around the line ends and the length limit.
            for (std::size_t cut : {kMax - 2, kMax - 1, kMax, kMax + 1, kMax + 2, c.input.size() - 1}) {
                SCOPED_TRACE(cut);
                EXPECT_EQ(SplitAt(c.input, std::min(cut, c.input.size())), c.expected);
            }
        }
    }
}

// Take stops at the first line end, and the line stays until the next call.
TEST(ReportLines, TakesUpToTheFirstLineEnd)
{
    ReportLines lines;
    const std::string stream = "ab\r\ncd\nef";
    // Take returns 4: it stops after the first LF and leaves cd to the next call, and the CR is
    // not part of the line.
    EXPECT_EQ(lines.Take(stream.data(), stream.size()), 4u);
    ASSERT_TRUE(lines.HasLine());
    EXPECT_EQ(lines.Line(), "ab");
    EXPECT_EQ(lines.Held(), 0u);
    EXPECT_EQ(lines.Take(stream.data() + 4, stream.size() - 4), 3u);
    ASSERT_TRUE(lines.HasLine());
    EXPECT_EQ(lines.Line(), "cd");
    // The last two bytes have no line end, so Take consumes them and holds them without giving a
    // line.
    EXPECT_EQ(lines.Take(stream.data() + 7, stream.size() - 7), 2u);
    EXPECT_FALSE(lines.HasLine());
    EXPECT_EQ(lines.Held(), 2u);
    // An empty call takes nothing and keeps the held bytes.
    EXPECT_EQ(lines.Take(nullptr, 0), 0u);
    EXPECT_EQ(lines.Held(), 2u);
}

// A new stream starts clean: nothing of a half line or of a line being
// dropped carries over.
TEST(ReportLines, ResetForgetsTheStreamSoFar)
{
    // One stream stops mid-line and the other inside a line already over the limit, where Take is
    // dropping bytes; after Reset both give ok straight away.
    for (const std::string& before : {"half a rep"s, Repeat(kMax + 3, 'q')}) {
        ReportLines lines;
        lines.Take(before.data(), before.size());
        lines.Reset();
        EXPECT_EQ(lines.Held(), 0u);
        EXPECT_EQ(lines.SkippedLines(), 0u);
        EXPECT_EQ(lines.SkippedBytes(), 0u);
        const std::string next = "ok\n";
        EXPECT_EQ(lines.Take(next.data(), next.size()), 3u);
        ASSERT_TRUE(lines.HasLine());
        EXPECT_EQ(lines.Line(), "ok");
    }
}

struct KindCase {
    std::string line;
    gpsapi::ReportKind kind;
};

// Only position and satellite reports naming no other class go on to libgps;
// the lines that name a class again are those that kept libgps going round
// the same text for ever.
TEST(ReportKind, PositionAndSatelliteReportsThatNameNoOtherClass)
{
    using gpsapi::ReportKind;
    // A report counts only when the line begins exactly with {"class":"TPV" or {"class":"SKY" and
    // the name's closing quote. A leading blank, a blank after the colon, class not first, a
    // longer name or a NUL inside the name all give Other. So does a second "class" anywhere in
    // the line, even past a NUL.
    const KindCase cases[] = {
        {"{\"class\":\"TPV\",\"mode\":3,\"lat\":45.5,\"lon\":9.25}", ReportKind::Position},
        {"{\"class\":\"TPV\"}", ReportKind::Position},
        {"{\"class\":\"TPV\",\"device\":\"/dev/classy\",\"mode\":1}", ReportKind::Position},
        {"{\"class\":\"SKY\",\"hdop\":1.2,\"satellites\":[{\"PRN\":5,\"used\":true}]}", ReportKind::Satellites},
        {"{\"class\":\"VERSION\",\"release\":\"3.22\"}", ReportKind::Other},
        {"{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/x\"}]}", ReportKind::Other},
        {"{\"class\":\"TPVX\",\"mode\":3}", ReportKind::Other},
        {"{\"class\":\"SKYWARD\"}", ReportKind::Other},
        {" {\"class\":\"TPV\",\"mode\":3}", ReportKind::Other},
        {"{\"mode\":3,\"class\":\"TPV\"}", ReportKind::Other},
        {"{\"class\": \"TPV\"}", ReportKind::Other},
        {"{\"class\":\"TP\0V\"}"s, ReportKind::Other},
        {"", ReportKind::Other},
        {"not json at all", ReportKind::Other},
        // A class named again: after the report, inside it, or past a NUL.
        {"{\"class\":\"TPV\",\"mode\":3}x{\"class\":\"TPV\"}", ReportKind::Other},
        {"{\"class\":\"TPV\",\"mode\":3}{\"class\":\"SKY\",\"hdop\":1}", ReportKind::Other},
        {"{\"class\":\"SKY\",\"satellites\":[{\"PRN\":1,\"x\":{\"class\":\"SKY\"}}]}", ReportKind::Other},
        {"{\"class\":\"TPV\",\"x\":{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",", ReportKind::Other},
        {"{\"class\":\"TPV\"}\0\"class\":"s, ReportKind::Other},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(gpsapi::KindOf(c.line), c.kind);
    }
}

// gpsd passes the receiver's sentences on beside its reports; they are never
// handed to libgps.
TEST(ReportKind, SentencesStartWithADollar)
{
    // Only a $ as the very first byte makes a sentence, whatever follows it; a $ later in the line
    // does not.
    EXPECT_EQ(gpsapi::KindOf("$GPGSA,A,3,,,,,,,,,,,,,2.5,1.5,2.0*3E"), gpsapi::ReportKind::Sentence);
    EXPECT_EQ(gpsapi::KindOf("${\"class\":\"TPV\"}"), gpsapi::ReportKind::Sentence);
    EXPECT_EQ(gpsapi::KindOf("x$GPGSA"), gpsapi::ReportKind::Other);
}

// The HDOP of a GSA from any talker whose checksum holds; NaN when the field
// is empty, missing or not a number; nothing for every other line.
TEST(GsaHdop, FromTheSixteenthFieldOfASoundGsa)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string line;
        std::optional<double> hdop;
    };
    // The HDOP field comes right after PDOP. The checksum after * is taken as hex in either letter
    // case. Text after the checksum, a missing *, or a lower-case talker makes the line unsound. A
    // field that is not wholly a number gives NaN, not nothing.
    const Case cases[] = {
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3E", 1.5},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3e", 1.5},  // lower-case checksum
        {"$GNGSA,A,3,03,07,11,16,19,22,27,30,,,,,9.9,8.5,2.0,1*33", 8.5},  // with the system id
        {"$GLGSA,A,3,65,66,,,,,,,,,,,2.5,1.0,2.0*29", 1.0},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5*3E", 1.5},  // no VDOP after it
        {"$GPGSA,A,1,,,,,,,,,,,,,,,*1E", nan},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5*38", nan},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,x1.5,2.0*46", nan},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5x,2.0*46", nan},
        // Not a GSA, or not a sound one.
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3F", std::nullopt},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3E ", std::nullopt},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3G", std::nullopt},
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0", std::nullopt},
        {"$gpGSA,A,3,,,,,,,,,,,,,2.5,1.5,2.0*33", std::nullopt},
        {"$GPGGA,123014.00,4527.8520,N,00911.4000,E,1,08,7.5,120.0,M,47.0,M,,*65", std::nullopt},
        {"{\"class\":\"SKY\",\"hdop\":1.2}", std::nullopt},
        {"$GPGSA*7E", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<double> hdop = gpsapi::GsaHdop(c.line);
        // Presence is compared first; the NaN cases are then matched with isnan, because NaN never
        // equals itself.
        ASSERT_EQ(hdop.has_value(), c.hdop.has_value());
        if (!hdop)
            continue;
        if (std::isnan(*c.hdop))
            EXPECT_TRUE(std::isnan(*hdop));
        else
            EXPECT_EQ(*hdop, *c.hdop);
    }
}

struct FixCase {
    const char* name;
    int mode;
    double latitude, longitude, speed;
    bool usable;
};

TEST(UsableFix, OnlyTwoOrThreeDimensionsOnTheGlobeWithAPossibleSpeed)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Accepted fixes are 2D or 3D, with latitude in [−90, 90] and longitude in [−180, 180], bounds
    // included, and a speed that is NaN or not below zero; −0.0 passes because it compares equal
    // to 0.
    const FixCase cases[] = {
        {"3D fix", MODE_3D, 45.5, 9.25, 5.0, true},
        {"2D fix", MODE_2D, -33.25, -70.5, 0.0, true},
        {"no speed given", MODE_3D, 1.0, 2.0, nan, true},
        {"north-west edge", MODE_3D, 90.0, -180.0, 0.0, true},
        {"south-east edge", MODE_2D, -90.0, 180.0, 0.0, true},
        {"negative zero speed", MODE_3D, 1.0, 2.0, -0.0, true},
        {"no fix", MODE_NO_FIX, 1.0, 2.0, 0.0, false},
        {"mode not seen", MODE_NOT_SEEN, 1.0, 2.0, 0.0, false},
        {"no latitude", MODE_3D, nan, 2.0, 0.0, false},
        {"no longitude", MODE_3D, 1.0, nan, 0.0, false},
        {"infinite latitude", MODE_3D, inf, 2.0, 0.0, false},
        {"beyond the pole", MODE_3D, 90.0001, 2.0, 0.0, false},
        {"beyond the south pole", MODE_3D, -90.5, 2.0, 0.0, false},
        {"east of the date line", MODE_3D, 45.0, 180.0001, 0.0, false},
        {"west of the date line", MODE_3D, 45.0, -181.0, 0.0, false},
        {"negative speed", MODE_3D, 45.0, 9.0, -0.5, false},
        {"infinitely negative speed", MODE_3D, 45.0, 9.0, -inf, false},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialised, so the fields the cases do not set are zero rather than
        // indeterminate.
        gps_fix_t fix{};
        fix.mode = c.mode;
        fix.latitude = c.latitude;
        fix.longitude = c.longitude;
        fix.speed = c.speed;
        EXPECT_EQ(gpsapi::IsUsableFix(fix), c.usable);
    }
}

}  // namespace
