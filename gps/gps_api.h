// The binding to the GPS driver library "gpsapi.dll", loaded by name at
// start-up. The program starts without it; every driver call then fails
// quietly and the callers take their other branch. Each wrapper looks its
// driver function up by name at every call. GUI thread only.
#pragma once

#include "gps/gps_position.h"
#include "platform/dynlib.h"

#include <cstdint>

extern bool GpsApiLoaded;                  // the library is loaded
extern HMODULE hGpsApiLib;                 // the loaded library
extern void* hGpsDevice;                   // what the last open returned; null after a successful close
extern TExitProc GpsApiSavedExitProc;      // the end-of-program handler before UnloadGpsApi

// The maximum age of a position asked of the driver, in milliseconds.
inline constexpr std::uint32_t GpsMaximumAgeMs = 10000;

// Loads "gpsapi.dll" once; after a failed load the next call tries again.
// On success UnloadGpsApi joins the end-of-program handler chain.
void LoadGpsApi();
// The end-of-program handler: re-instates the handler before it, frees the library.
void UnloadGpsApi();

// True when the driver handed out a device.
bool OpenGpsDevice();
// True when the driver closed the device, and when there was nothing to close.
bool CloseGpsDevice();
// One position from the driver. On true latitude, longitude, heading (degrees)
// and speed (knots) are written, and fixQuality when the HDOP rates, and the
// fix time when asked for; on false nothing is written.
bool GetGpsPosition(double& latitude, double& longitude, double& heading, double& speed, std::int32_t& fixQuality,
                    GPS_FIX_TIME* fixTime = nullptr);
// One poll into the shared position state (speed in km/h). A failed poll
// leaves the state as it was. The driver's fix handed out again, its fix time
// unchanged, counts on the next poll (a tick may fall between two fixes) and
// fails the polls after that: the receiver has fallen silent.
bool PollGpsApi();

// The fix quality (0..50, 50 best) for an HDOP, compared in single precision;
// `current` when the HDOP is not a number.
std::int32_t FixQualityFromHdop(float hdop, std::int32_t current);
