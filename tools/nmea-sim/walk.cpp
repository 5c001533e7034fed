/*
 * Turns a walk plan into a Fix and a burst for each second. The constructor checks the plan and
 * splits the track into WGS84 geodesic legs, each with a length and azimuths. At places the walker
 * at a given second: standing at the start while the HDOP settles, then moving along the legs at
 * the pace, then standing at the end. BurstAt adds the dropouts on top of At. Parsers for track
 * and dropout text feed the plan, and GpsfakeLog strings BurstAt's output into a log for gpsfake.
 */
#include "tools/nmea-sim/walk.h"

#include <GeographicLib/Geodesic.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace nmeasim {

namespace {

constexpr double KnotsPerMetrePerSecond = 3600.0 / 1852.0;
// An HDOP the sentence shows as 2.0 would already rate as a settled fix.
constexpr double LowestSettlingHdop = 2.1;

const GeographicLib::Geodesic& Wgs84() { return GeographicLib::Geodesic::WGS84(); }

// 0 <= deg < 360 at the 0.1 degree a sentence carries, so that nothing that
// prints as 360.0 is ever sent.
double CourseAsSent(double deg)
{
    // For example, 359.96 rounds to 360.0 and becomes 0, and -90 becomes 270.
    double c = std::round(std::fmod(deg, 360.0) * 10.0) / 10.0;
    if (c < 0)
        c += 360.0;
    if (c >= 360.0)
        c = 0;
    return c;
}

bool ParseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // Rejects trailing characters and anything that reads as infinite or NaN.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

bool ParseWhole(const std::string& text, long& out)
{
    // Digits only, and at most nine of them, so strtol cannot overflow and the value fits the int
    // it is later cast to.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

bool InRange(const Point& p) { return p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180; }

}  // namespace

std::vector<Point> StraightTrack(Point start, double bearingDeg, double lengthMetres)
{
    Point end;
    Wgs84().Direct(start.lat, start.lon, bearingDeg, lengthMetres, end.lat, end.lon);
    return {start, end};
}

std::vector<Point> ParseTrack(const std::string& text)
{
    std::vector<Point> points;
    std::istringstream in(text);
    std::string line;
    // number counts every line, blank and comment lines included, so an error names the line as it
    // appears in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Commas, tabs and CR act as blanks, so "45.1,9.2" and files with CR LF endings parse.
        for (char& c : line)
            if (c == ',' || c == '\t' || c == '\r')
                c = ' ';
        std::istringstream fields(line);
        std::string a, b, extra;
        fields >> a;
        // Skips blank lines and lines starting with '#'.
        if (a.empty() || a[0] == '#')
            continue;
        fields >> b >> extra;
        Point p;
        // A missing longitude, a third field, text that is not a number or a value out of range
        // all reject the whole track.
        if (b.empty() || !extra.empty() || !ParseNumber(a, p.lat) || !ParseNumber(b, p.lon) || !InRange(p))
            throw std::runtime_error("track line " + std::to_string(number) +
                                     ": expected \"latitude longitude\" in decimal degrees");
        points.push_back(p);
    }
    return points;
}

Dropout ParseDropout(const std::string& text)
{
    const auto colon = text.find(':');
    long from = 0, seconds = 0;
    // For example, "40:8" gives from 40 and seconds 8. "40:", "40:0" and "-1:5" are all rejected.
    if (colon == std::string::npos || !ParseWhole(text.substr(0, colon), from) ||
        !ParseWhole(text.substr(colon + 1), seconds) || seconds < 1)
        throw std::runtime_error("a dropout is FROM:SECONDS, for example 40:8");
    return {static_cast<int>(from), static_cast<int>(seconds)};
}

Walk::Walk(WalkPlan plan) : plan_(std::move(plan))
{
    for (const Point& p : plan_.track)
        if (!InRange(p) || !std::isfinite(p.lat) || !std::isfinite(p.lon))
            throw std::runtime_error("a track point is out of range");
    // Written with ! so that a NaN pace fails too.
    if (!(plan_.pace >= 0.1 && plan_.pace <= 10))
        throw std::runtime_error("the pace must be from 0.1 to 10 m/s");
    if (plan_.settleSeconds < 0)
        throw std::runtime_error("the settling time cannot be negative");
    if (!(plan_.goodHdop >= 0.5) || !(plan_.settleHdop > 2) || !std::isfinite(plan_.settleHdop) ||
        !std::isfinite(plan_.goodHdop))
        throw std::runtime_error("the settling HDOP must be above 2 and the good one at least 0.5");
    for (const Dropout& d : plan_.dropouts)
        if (d.from < 0 || d.seconds < 1)
            throw std::runtime_error("a dropout needs a start from 0 and a length from 1 s");
    // Legs run between consecutive points. The geodesic inverse gives each leg's length and its
    // azimuths at the start and at the end.
    for (std::size_t i = 1; i < plan_.track.size(); ++i) {
        const Point& a = plan_.track[i - 1];
        const Point& b = plan_.track[i];
        Leg leg{a, 0, 0, 0};
        Wgs84().Inverse(a.lat, a.lon, b.lat, b.lon, leg.length, leg.azimuth, leg.endAzimuth);
        // Points less than 1 cm apart count as repeated.
        if (leg.length < 0.01)
            continue;  // a repeated point: no leg, no direction
        legs_.push_back(leg);
        total_ += leg.length;
    }
    // Also covers an empty track and a track of a single point.
    if (legs_.empty())
        throw std::runtime_error("a track needs at least two different points");
}

// For example, 15 s of settling and 400 m at 1.4 m/s give 15 + ceil(285.7) = 301 s.
int Walk::Duration() const { return plan_.settleSeconds + static_cast<int>(std::ceil(total_ / plan_.pace)); }

double Walk::HdopAt(int second) const
{
    if (second >= plan_.settleSeconds)
        return plan_.goodHdop;
    // Falls linearly from settleHdop toward 2.0, is rounded to 0.1 and is held at 2.1 or above.
    // With 9.5 over 15 s, second 14 gives 2.5 and second 15 the good value. The division is only
    // reached when settleSeconds is above the second.
    const double h = plan_.settleHdop - (plan_.settleHdop - 2.0) * second / plan_.settleSeconds;
    return std::max(LowestSettlingHdop, std::round(h * 10.0) / 10.0);
}

bool Walk::Silent(int second) const
{
    for (const Dropout& d : plan_.dropouts)
        if (second >= d.from && second - d.from < d.seconds)
            return true;
    return false;
}

Fix Walk::At(int second) const
{
    Fix fix;
    fix.hdop = HdopAt(second);
    // A negative second is held at the start time.
    fix.secondOfDay = plan_.startSecondOfDay + static_cast<std::uint32_t>(std::max(0, second));
    fix.date = plan_.date;
    // The walker waits at the start until the fix is good, as a person does
    // who records the start before setting off: a point recorded at the first
    // good fix is then the start, and the loop ends where it was recorded.
    if (second < plan_.settleSeconds) {
        fix.lat = plan_.track.front().lat;
        fix.lon = plan_.track.front().lon;
        fix.courseDeg = CourseAsSent(legs_.front().azimuth);
        fix.speedKnots = 0;
        return fix;
    }
    // Metres walked since setting off.
    double along = plan_.pace * (second - plan_.settleSeconds);
    // At or past the end, the walker stands at the last point, facing the last leg's end azimuth.
    if (along >= total_) {
        const Leg& last = legs_.back();
        fix.lat = plan_.track.back().lat;
        fix.lon = plan_.track.back().lon;
        fix.courseDeg = CourseAsSent(last.endAzimuth);
        fix.speedKnots = 0;
        return fix;
    }
    for (const Leg& leg : legs_) {
        // Subtracts each leg's length until the remaining distance falls inside a leg. Direct from
        // that leg's start then gives the position and the course there.
        if (along < leg.length) {
            double azimuth = 0;
            Wgs84().Direct(leg.from.lat, leg.from.lon, leg.azimuth, along, fix.lat, fix.lon, azimuth);
            fix.courseDeg = CourseAsSent(azimuth);
            break;
        }
        along -= leg.length;
    }
    // The pace in knots, rounded to 0.1 as sent: 1.4 m/s gives 2.72, sent as 2.7.
    fix.speedKnots = std::round(plan_.pace * KnotsPerMetrePerSecond * 10.0) / 10.0;
    return fix;
}

std::string Walk::BurstAt(int second) const { return Silent(second) ? std::string() : Burst(At(second)); }

// Rounds a coordinate to the 0.0001 minute that Coordinate prints, with the same carry into the
// degrees: 45.999999999 becomes 46.0.
double AsSent(double deg)
{
    const double a = std::fabs(deg);
    double whole = std::floor(a);
    double minutes = std::round((a - whole) * 60.0 * 1e4) / 1e4;
    if (minutes >= 60.0) {
        whole += 1;
        minutes = 0;
    }
    const double back = whole + minutes / 60.0;
    return deg < 0 ? -back : back;
}

std::string GpsfakeLog(const Walk& walk, int seconds, double stepSeconds)
{
    char delay[64];
    std::snprintf(delay, sizeof delay, "%.3f", stepSeconds);
    // gpsfake splits what follows the header at the cookie ('@' is never part
    // of a sentence) and feeds one piece per step.
    std::string log = "# A walk from Quellmark's nmea-sim: one receiver burst per step, empty steps are dropouts\n";
    // The step delay is written with three decimals, as in "0.500" for half a second.
    log += std::string("# Delay-Cookie: @ ") + delay + "\n";
    for (int k = 0; k < seconds; ++k) {
        // '@' goes between steps only. A silent second still makes an empty piece, so the steps
        // after a dropout keep their timing.
        if (k > 0)
            log += '@';
        log += walk.BurstAt(k);
    }
    return log;
}

}  // namespace nmeasim
