// The shared position state: one set of variables for the whole program,
// written by the position source and read by the once-a-second update and the
// commands. Everything here belongs to the GUI thread except GpsRunning and
// UseGpsApi, which the reader thread reads on every pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class TMyThread;

extern double TargetLat;   // target, decimal degrees, north positive
extern double TargetLon;   // target, decimal degrees, east positive
extern double CurLat;      // last polled position; 0 = no position
extern double CurLon;
extern double Heading;     // course over ground, degrees
extern double Speed;       // ground speed, km/h (knots x 1.852)
extern std::int32_t FixQuality;  // 0..50, 50 best

extern std::atomic<bool> GpsRunning;  // the position source is open and polled
extern std::atomic<bool> UseGpsApi;   // true: driver mode; false: COM mode

extern bool GettingPosition;  // recording mode: the next good fix becomes the target
extern TMyThread* GpsThread;  // the reader, or null
extern std::int32_t RadarFrame;
extern std::int32_t MissedFixes;
extern std::int32_t StaleTicks;
extern double RelBearing;
extern std::string CurrentPicture;  // picture now in Image1; empty while radar frames show
extern bool Busy;                   // guards Get position, START and STOP against re-entry

// Knots to km/h.
inline constexpr double KnotsToKmh = 1.852;

// Puts every variable back to its zeroed start value (for tests).
void ResetSharedState();
