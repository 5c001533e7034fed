// A person walking with a receiver: about 1.4 m/s along a track of a few
// hundred metres (a list of points, or a bearing and a length from a start),
// with the course over ground and the speed of the walk in RMC, an HDOP that
// settles (above 2 while the receiver is still gathering satellites, then
// good) and optional dropouts, seconds in which the receiver says nothing.
// The walker stands at the start while the fix settles and sets off with the
// first good fix.
// Second k of the walk is one burst of the plain simulator (Burst in
// nmea_sim.h); the same walk is served on a pseudo-terminal (COM mode) or
// written as a log that gpsfake replays into gpsd (driver mode).
#pragma once

#include "tools/nmea-sim/nmea_sim.h"

#include <string>
#include <vector>

namespace nmeasim {

struct Point {
    double lat = 0;  // degrees, north positive
    double lon = 0;  // degrees, east positive
};

// Seconds [from, from + seconds) of the walk without output.
struct Dropout {
    int from = 0;
    int seconds = 0;
};

struct WalkPlan {
    std::vector<Point> track;      // at least two points; legs are geodesics on WGS84
    double pace = 1.4;             // metres per second
    int settleSeconds = 15;        // seconds standing at the start with an HDOP above 2
    double settleHdop = 9.5;       // HDOP of the first second; falls towards 2 while settling
    double goodHdop = 1.0;         // HDOP once settled
    std::vector<Dropout> dropouts;
    std::uint32_t startSecondOfDay = 12 * 3600;
    std::uint32_t date = 170526;   // ddmmyy
};

// The track from `start` along the geodesic of initial bearing `bearingDeg`
// (clockwise from true north) for `lengthMetres`.
std::vector<Point> StraightTrack(Point start, double bearingDeg, double lengthMetres);

// A track file: one point a line, "latitude longitude" in decimal degrees
// (blanks, tabs or one comma between them); blank lines and lines starting with
// '#' are skipped. Raises std::runtime_error naming the line of the first bad one.
std::vector<Point> ParseTrack(const std::string& text);

// A dropout from "FROM:SECONDS" (whole numbers, FROM from 0, SECONDS from 1).
// Raises std::runtime_error for anything else.
Dropout ParseDropout(const std::string& text);

class Walk {
public:
    // Raises std::runtime_error for a plan it cannot walk: fewer than two
    // points, a coordinate out of range, a pace outside 0.1..10 m/s, a negative
    // settling time, an HDOP below 0.5 or a settling HDOP not above 2, a dropout
    // with a negative start or no length.
    explicit Walk(WalkPlan plan);

    const WalkPlan& Plan() const { return plan_; }
    double Length() const { return total_; }  // metres along the track
    // Whole seconds until the walker stands at the end of the track (the
    // settling time included).
    int Duration() const;

    // Where the walker is `second` seconds after the start, with the course
    // over ground at that point (the geodesic's azimuth there), the speed of
    // the walk in knots (0 while standing at the start, where the course is
    // the first leg's, and once the end is reached, where the course of the
    // last leg stays), the HDOP of the profile and the receiver's clock.
    Fix At(int second) const;
    // The HDOP of the profile at that second.
    double HdopAt(int second) const;
    // True for a second inside a dropout.
    bool Silent(int second) const;
    // The burst the receiver sends at that second; empty in a dropout.
    std::string BurstAt(int second) const;

private:
    struct Leg {
        Point from;
        double azimuth;  // at `from`
        double length;   // metres
        double endAzimuth;
    };
    WalkPlan plan_;
    std::vector<Leg> legs_;
    double total_ = 0;
};

// The degrees a listener reads back from the text of `deg` in a sentence
// (whole degrees and minutes to four decimals).
double AsSent(double deg);

// The walk's first `seconds` seconds as a log that gpsfake replays, one burst
// per step and `stepSeconds` between steps (gpsfake's "Delay-Cookie"); a
// silent second is an empty step, so gpsd hears nothing for that long.
std::string GpsfakeLog(const Walk& walk, int seconds, double stepSeconds = 1.0);

}  // namespace nmeasim
