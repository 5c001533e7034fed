/*
 * Defines the program-wide position variables, each starting at zero, false, null or empty, and
 * ResetSharedState, which writes that same start back into every one of them.
 */
#include "core/shared_state.h"

double TargetLat = 0;
double TargetLon = 0;
double CurLat = 0;
double CurLon = 0;
double Heading = 0;
double Speed = 0;
std::int32_t FixQuality = 0;
std::atomic<bool> GpsRunning{false};
std::atomic<bool> UseGpsApi{false};
bool GettingPosition = false;
TMyThread* GpsThread = nullptr;
std::int32_t RadarFrame = 0;
std::int32_t MissedFixes = 0;
std::int32_t StaleTicks = 0;
double RelBearing = 0;
std::string CurrentPicture;
bool Busy = false;

void ResetSharedState()
{
    TargetLat = TargetLon = CurLat = CurLon = Heading = Speed = RelBearing = 0;
    FixQuality = RadarFrame = MissedFixes = StaleTicks = 0;
    GpsRunning = false;
    UseGpsApi = false;
    GettingPosition = false;
    // Only the pointer is cleared; nothing here stops or frees the reader object it named.
    GpsThread = nullptr;
    CurrentPicture.clear();
    Busy = false;
}
