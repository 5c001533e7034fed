// The simulator's walk: where the walker is each second, what the receiver
// says about it (read back with the program's own parser), the HDOP profile,
// dropouts, and the same walk as a gpsfake log.
#include "tools/nmea-sim/walk.h"

#include "gps/fix_quality.h"
#include "gps/nmea_parser.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using nmeasim::Point;
using nmeasim::Walk;
using nmeasim::WalkPlan;

const GeographicLib::Geodesic& Wgs84() { return GeographicLib::Geodesic::WGS84(); }

// Inverse geodesic result: distance in metres and the azimuth at the first and at the second
// point.
struct Inverse {
    double metres, azi1, azi2;
};
Inverse Between(double lat1, double lon1, double lat2, double lon2)
{
    Inverse r{};
    Wgs84().Inverse(lat1, lon1, lat2, lon2, r.metres, r.azi1, r.azi2);
    return r;
}

// Maps the geodesic's -180..180 azimuths to a 0..360 course; -90 becomes 270.
double Course360(double deg) { return deg < 0 ? deg + 360 : deg; }

// Smallest difference of two directions, in degrees.
double AngleBetween(double a, double b)
{
    // fmod of the absolute difference, then the shorter way round: 359.5 and 0.5 give d = 359, so
    // the result is 1.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Splits a burst at each CR LF. Text after the last CR LF is left out and reported as a failure,
// and an empty burst gives no sentences.
std::vector<std::string> Sentences(const std::string& burst)
{
    std::vector<std::string> out;
    std::size_t at = 0, end = 0;
    while ((end = burst.find("\r\n", at)) != std::string::npos) {
        out.push_back(burst.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(at, burst.size()) << "every sentence ends with CR LF";
    return out;
}

// Field 0 is the sentence kind with its $. A field ends at the next comma or at the star, so the
// last field comes without its checksum.
std::string Field(const std::string& sentence, int index)
{
    std::size_t at = 0;
    for (int i = 0; i < index; ++i)
        at = sentence.find(',', at) + 1;
    return sentence.substr(at, sentence.find_first_of(",*", at) - at);
}

// A plan holding only a straight track, 400 m by default; every other plan setting keeps its
// default.
WalkPlan Straight(double bearing, double length = 400, Point start = {45.4642, 9.19})
{
    WalkPlan plan;
    plan.track = nmeasim::StraightTrack(start, bearing, length);
    return plan;
}

TEST(NmeaSimWalk, StandsWhileTheFixSettlesThenWalksAlongTheBearingAndStandsAtTheEnd)
{
    struct Case {
        double bearing;
        Point start;
    };
    // Bearings near 0/360, and starts beside the antimeridian, from which the westward walk
    // crosses longitude ±180.
    const Case cases[] = {{0, {45.4642, 9.19}},  {45, {45.4642, 9.19}},    {90, {-33.9, 18.4}},
                          {200, {64.1, -21.9}},  {359.5, {0.0001, 179.999}}, {270, {-0.0001, -179.9995}}};
    const int settle = WalkPlan{}.settleSeconds;
    ASSERT_EQ(settle, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE("bearing " + std::to_string(c.bearing));
        const Walk walk(Straight(c.bearing, 400, c.start));
        EXPECT_NEAR(walk.Length(), 400, 1e-6);
        EXPECT_EQ(walk.Duration(), 15 + 286) << "standing 15 s, then 400 m at 1.4 m/s, rounded up";
        // Every seventh second, running 5 s past the end so the standing at the end is sampled
        // too.
        for (int k = 0; k <= walk.Duration() + 5; k += 7) {
            const nmeasim::Fix fix = walk.At(k);
            const int walked = std::max(0, k - settle);
            const Inverse fromStart = Between(c.start.lat, c.start.lon, fix.lat, fix.lon);
            // Distance along the geodesic grows by 1.4 m for each walked second and stops at the
            // 400 m length; k = 50 gives 35 walked seconds and 49 m.
            EXPECT_NEAR(fromStart.metres, std::min(1.4 * walked, 400.0), 1e-6) << k;
            // The course is the geodesic's direction where the walker is (at
            // the start: the bearing itself).
            const double course = walked == 0 ? c.bearing : Course360(fromStart.azi2);
            if (walked > 0) {
                // The start azimuth equals the bearing, so the walker is on the geodesic that
                // leaves the start along it.
                EXPECT_LT(AngleBetween(fromStart.azi1, c.bearing), 1e-6) << k;
            }
            EXPECT_LE(AngleBetween(fix.courseDeg, course), 0.05 + 1e-9) << k;
            if (k < settle || k >= walk.Duration()) {
                EXPECT_EQ(fix.speedKnots, 0) << k;
            } else {
                EXPECT_DOUBLE_EQ(fix.speedKnots, 2.7) << "1.4 m/s in knots, as the sentence carries it";
            }
            EXPECT_GE(fix.courseDeg, 0);
            EXPECT_LT(fix.courseDeg, 360);
            // The walk's clock starts at 12:00:00, so second k is 43200 + k seconds of the day.
            EXPECT_EQ(fix.secondOfDay, 12u * 3600 + static_cast<unsigned>(k));
        }
    }
}

// What "Tap Get pos at once" gives on the loop that scripts/run plays: the
// first fix good enough to record is the start of the walk, and at the end of
// the loop the walker stands on that point again.
TEST(NmeaSimWalk, GetPosAtOnceRecordsTheStartAndTheLoopEndsThere)
{
    std::ifstream in(QM_LOOP_TRACK);
    ASSERT_TRUE(in) << QM_LOOP_TRACK;
    WalkPlan plan;
    // QM_LOOP_TRACK names the track file; its whole text becomes the plan's track, with default
    // pace and settling.
    plan.track = nmeasim::ParseTrack({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    const Walk walk(plan);
    int first = 0;
    while (CNMEAparser(walk.BurstAt(first)).FixQuality < 40)
        ++first;
    ASSERT_GT(first, 5) << "the fix settles for a while first";
    for (int k = 0; k <= first; ++k) {
        const CNMEAparser p(walk.BurstAt(k));
        // Every burst up to and including the first recorded one puts the walker within 0.2 m of
        // the track's first point, at zero speed.
        EXPECT_NEAR(Between(plan.track.front().lat, plan.track.front().lon, p.Latitude, p.Longitude).metres, 0, 0.2)
            << k;
        EXPECT_EQ(p.SpeedKnots, 0) << k;
    }
    const CNMEAparser recorded(walk.BurstAt(first));
    EXPECT_GT(Between(recorded.Latitude, recorded.Longitude, CNMEAparser(walk.BurstAt(first + 60)).Latitude,
                      CNMEAparser(walk.BurstAt(first + 60)).Longitude)
                  .metres,
              30)
        << "the walker sets off once the fix is good";
    const CNMEAparser home(walk.BurstAt(walk.Duration()));
    EXPECT_LT(Between(recorded.Latitude, recorded.Longitude, home.Latitude, home.Longitude).metres, 1.0)
        << "the loop ends where the target was recorded";
}

// b is 100 m north of a and c is 150 m east of b. The text mixes space, comma and tab separators,
// CR LF, blank lines, indented comments and a repeated b, and four points survive parsing.
TEST(NmeaSimWalk, FollowsATrackFileLegByLeg)
{
    // An L: 100 m north, then east; a repeated point and comments in between.
    const Point a{45.4642, 9.19};
    Point b, c;
    double unused;
    Wgs84().Direct(a.lat, a.lon, 0, 100, b.lat, b.lon, unused);
    Wgs84().Direct(b.lat, b.lon, 90, 150, c.lat, c.lon, unused);
    char text[512];
    std::snprintf(text, sizeof text, "# an L\n%.12f %.12f\n\n%.12f,%.12f\r\n%.12f\t%.12f\n  # turn\n%.12f %.12f\n",
                  a.lat, a.lon, b.lat, b.lon, b.lat, b.lon, c.lat, c.lon);
    WalkPlan plan;
    plan.track = nmeasim::ParseTrack(text);
    ASSERT_EQ(plan.track.size(), 4u);
    // At 2 m/s with no settling, the zero-length leg from b to b adds nothing, so 250 m take 125
    // s.
    plan.pace = 2.0;
    plan.settleSeconds = 0;
    const Walk walk(plan);
    EXPECT_NEAR(walk.Length(), 250, 1e-6);
    EXPECT_EQ(walk.Duration(), 125);

    const nmeasim::Fix before = walk.At(40);  // 80 m north
    EXPECT_NEAR(Between(a.lat, a.lon, before.lat, before.lon).metres, 80, 1e-6);
    EXPECT_DOUBLE_EQ(before.courseDeg, 0.0);

    const nmeasim::Fix after = walk.At(60);  // 120 m: 20 m past the corner, heading east
    const Inverse fromCorner = Between(b.lat, b.lon, after.lat, after.lon);
    EXPECT_NEAR(fromCorner.metres, 20, 1e-6);
    EXPECT_LT(AngleBetween(fromCorner.azi1, 90), 1e-6);
    EXPECT_LE(AngleBetween(after.courseDeg, Course360(fromCorner.azi2)), 0.05 + 1e-9);

    // Second 200 is long after the 125 s walk, so the walker stands on c.
    const nmeasim::Fix end = walk.At(200);
    EXPECT_NEAR(end.lat, c.lat, 1e-9);
    EXPECT_NEAR(end.lon, c.lon, 1e-9);
    EXPECT_EQ(end.speedKnots, 0);
}

TEST(NmeaSimWalk, HdopSettlesAboveTwoThenTurnsGood)
{
    WalkPlan plan = Straight(45);
    // With 12 s of settling, the HDOP falls evenly from 9.5 toward 2, about 9.5 - 7.5·k/12 at
    // second k: 5.75 at 6 and 2.625 at 11.
    plan.settleSeconds = 12;
    const Walk walk(plan);
    EXPECT_DOUBLE_EQ(walk.HdopAt(0), 9.5);
    double previous = 100;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const double h = walk.HdopAt(k);
        EXPECT_GT(h, 2.0);
        EXPECT_LE(h, previous) << "the fix only gets better while settling";
        previous = h;
        // What the program rates from the sentence: never good enough to record.
        const CNMEAparser p(walk.BurstAt(k));
        EXPECT_LE(p.FixQuality, 40);
        // The GSA is the fourth sentence of a burst, and its field 16 is the HDOP as sent, so the
        // rating must match FixQualityFromHdop of that text.
        EXPECT_EQ(p.FixQuality, FixQualityFromHdop(std::stod(Field(Sentences(walk.BurstAt(k))[3], 16))));
    }
    EXPECT_LE(CNMEAparser(walk.BurstAt(0)).FixQuality, 10) << "a settling receiver starts poor";
    EXPECT_NEAR(walk.HdopAt(6), (9.5 + 2.0) / 2, 0.05) << "falls evenly towards 2";
    EXPECT_LE(walk.HdopAt(11), 2.7);
    for (int k = 12; k < 40; ++k) {
        EXPECT_DOUBLE_EQ(walk.HdopAt(k), 1.0);
        EXPECT_EQ(CNMEAparser(walk.BurstAt(k)).FixQuality, 50);
    }
    // A long settling phase comes very close to 2 and still shows above it.
    plan.settleSeconds = 300;
    const Walk slow(plan);
    // Over 300 s the even fall is 0.025 per second, so the last seconds sit only hundredths above
    // 2, and the sent text must not round down to 2.
    for (int k = 280; k < 300; ++k)
        EXPECT_GT(std::stod(Field(Sentences(slow.BurstAt(k))[3], 16)), 2.0) << k;
    plan.settleSeconds = 0;
    EXPECT_EQ(CNMEAparser(Walk(plan).BurstAt(0)).FixQuality, 50) << "no settling phase";
}

TEST(NmeaSimWalk, SentencesCarryTheWalkWithRightChecksums)
{
    WalkPlan plan = Straight(123.4, 300, {-12.5, -45.25});
    plan.settleSeconds = 5;
    const Walk walk(plan);
    // Seconds around the end of the 5 s settle, during the walk and past its end.
    for (int k : {0, 1, 4, 5, 100, 214, 215, 300}) {
        SCOPED_TRACE(k);
        const std::string burst = walk.BurstAt(k);
        const std::vector<std::string> sentences = Sentences(burst);
        ASSERT_EQ(sentences.size(), 8u);
        const char* kinds[] = {"$GPRMC,", "$GPVTG,", "$GPGGA,", "$GPGSA,", "$GPGSV,", "$GPGSV,", "$GPGSV,", "$GPGLL,"};
        for (std::size_t i = 0; i < sentences.size(); ++i) {
            const std::string& s = sentences[i];
            EXPECT_EQ(s.rfind(kinds[i], 0), 0u) << s;
            const std::size_t star = s.find('*');
            // The star sits three characters from the end: the star and two hex digits.
            ASSERT_EQ(star, s.size() - 3) << s;
            unsigned sum = 0;
            // XOR of every character between the $ and the star, which must equal the hex digits
            // sent.
            for (std::size_t j = 1; j < star; ++j)
                sum ^= static_cast<unsigned char>(s[j]);
            EXPECT_EQ(std::stoul(s.substr(star + 1), nullptr, 16), sum) << s;
        }
        const nmeasim::Fix fix = walk.At(k);
        const CNMEAparser p(burst);
        ASSERT_TRUE(p.Valid);
        // AsSent rounds a coordinate to what the sentence carries, and the parser must read back
        // exactly that.
        EXPECT_NEAR(p.Latitude, nmeasim::AsSent(fix.lat), 1e-12);
        EXPECT_NEAR(p.Longitude, nmeasim::AsSent(fix.lon), 1e-12);
        // Rounding to a ten-thousandth of a minute errs by at most 0.00005 minutes, which is
        // 0.00005/60 degrees.
        EXPECT_LT(std::fabs(p.Latitude - fix.lat), 0.00005 / 60 + 1e-12) << "a ten-thousandth of a minute";
        EXPECT_DOUBLE_EQ(p.Course, fix.courseDeg);
        EXPECT_DOUBLE_EQ(p.SpeedKnots, fix.speedKnots);
        EXPECT_EQ(p.FixQuality, FixQualityFromHdop(walk.HdopAt(k)));
        // The first six characters of the time field must agree between the RMC and the GGA.
        EXPECT_EQ(Field(sentences[0], 1).substr(0, 6), Field(sentences[2], 1).substr(0, 6)) << "one clock";
    }
}

TEST(NmeaSimWalk, DropoutsSilenceTheReceiverWhileTheWalkerGoesOn)
{
    WalkPlan plan = Straight(90);
    plan.settleSeconds = 0;
    // Each dropout is start:seconds, so 20:6 silences seconds 20 to 25 and 40:1 only second 40.
    plan.dropouts = {nmeasim::ParseDropout("20:6"), nmeasim::ParseDropout("40:1")};
    const Walk walk(plan);
    for (int k = 0; k < 60; ++k) {
        const bool silent = (k >= 20 && k < 26) || k == 40;
        EXPECT_EQ(walk.Silent(k), silent) << k;
        EXPECT_EQ(walk.BurstAt(k).empty(), silent) << k;
    }
    // The first burst after the gap is 26 s of walking from the start.
    const CNMEAparser p(walk.BurstAt(26));
    // With no settling, 26 s at 1.4 m/s is 36.4 m; the 0.3 m allows for the rounding of the sent
    // position.
    EXPECT_NEAR(Between(45.4642, 9.19, p.Latitude, p.Longitude).metres, 26 * 1.4, 0.3);
}

TEST(NmeaSimWalk, GpsfakeLogHoldsOneStepPerSecond)
{
    WalkPlan plan = Straight(10);
    plan.dropouts = {{3, 2}};
    const Walk walk(plan);
    // Eight seconds of the walk with a 0.5 s delay. The body after the delay cookie holds one step
    // per second, separated by '@', so eight steps mean seven separators.
    const std::string log = nmeasim::GpsfakeLog(walk, 8, 0.5);
    const std::string cookie = "# Delay-Cookie: @ 0.500\n";
    const std::size_t header = log.find(cookie);
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(log[0], '#');
    std::string body = log.substr(header + cookie.size());
    std::vector<std::string> steps;
    std::size_t at = 0, end = 0;
    while ((end = body.find('@', at)) != std::string::npos) {
        steps.push_back(body.substr(at, end - at));
        at = end + 1;
    }
    steps.push_back(body.substr(at));
    ASSERT_EQ(steps.size(), 8u);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(steps[k], walk.BurstAt(k)) << k;
    // The silent seconds 3 and 4 appear as empty steps, which keeps the later steps on their own
    // seconds.
    EXPECT_TRUE(steps[3].empty());
    EXPECT_TRUE(steps[4].empty());
}

TEST(NmeaSimWalk, BadTracksDropoutsAndPlansAreRefused)
{
    // A lone value, three values, latitude 91, longitude 181, text, a semicolon separator, nan,
    // and a bad second line.
    const char* badTracks[] = {"45.1\n", "45.1 9.2 3\n", "91 9\n", "45 181\n", "x 9\n", "45;9\n", "nan 9\n",
                               "45.1 9.2\n45.2 abc\n"};
    for (const char* t : badTracks)
        EXPECT_THROW(nmeasim::ParseTrack(t), std::runtime_error) << t;
    try {
        nmeasim::ParseTrack("# ok\n45 9\n\n45.1 nine\n");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
    }
    // A dropout needs start:seconds as two plain non-negative integers, with at least one second;
    // 0:1 is accepted.
    for (const char* d : {"", "5", "5:", ":5", "5:0", "-1:3", "3:-1", "a:b", "5:3:1", "1e3:2"})
        EXPECT_THROW(nmeasim::ParseDropout(d), std::runtime_error) << d;
    EXPECT_EQ(nmeasim::ParseDropout("0:1").seconds, 1);

    WalkPlan plan = Straight(0);
    // Takes the plan by value, so each refusal checks its own copy.
    auto refused = [](WalkPlan p) { EXPECT_THROW(Walk{std::move(p)}, std::runtime_error); };
    WalkPlan p = plan;
    p.track = {{45, 9}};
    refused(p);
    // Two identical points give a track of zero length.
    p.track = {{45, 9}, {45, 9}};
    refused(p);
    p = plan;
    p.pace = 0;
    refused(p);
    p = plan;
    p.settleHdop = 2.0;
    refused(p);
    p = plan;
    p.settleSeconds = -1;
    refused(p);
    p = plan;
    p.dropouts = {{-1, 3}};
    refused(p);
    p = plan;
    // A latitude of 95 appended after parsing is still refused, by the walk itself.
    p.track.push_back({95, 9});
    refused(p);
}

}  // namespace
