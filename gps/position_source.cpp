#include "gps/position_source.h"

#include "core/shared_state.h"
#include "gps/com_port.h"
#include "gps/gps_api.h"
#include "gps/nmea_parser.h"
#include "gps/reader_thread.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <cstdint>
#include <string>

namespace {

// Where the driver keeps its switch; read on the local machine's root.
constexpr char kDriverKey[] = "\\System\\CurrentControlSet\\GPS Intermediate Driver";

enum class OpenKind { Recording, Navigation };

std::string Choose(const PositionSourceHost& host, const char* english, const char* italian)
{
    return host.English() ? english : italian;
}

// " maybe GPS not enabled" when the driver's switch reads 0. A missing key
// leaves the read on the root key, where the value is normally absent; a
// missing value, a value of another type or any other trouble gives nothing.
std::string DriverDisabledSuffix()
{
    std::string suffix;
    try {
        TRegistry registry;
        registry.RootKey = HKEY_LOCAL_MACHINE;
        (void)registry.OpenKey(kDriverKey, false);
        if (registry.ReadInteger("IsEnabled") == 0)
            suffix = " maybe GPS not enabled";
    } catch (...) {
    }
    return suffix;
}

// True when the device is open; otherwise the user is told why, the source is
// closed again and the opening operation ends.
bool OpenDriver(PositionSourceHost& host)
{
    if (OpenGpsDevice()) {
        host.Alert("GPS opened...");
        return true;
    }
    const std::string suffix = DriverDisabledSuffix();
    host.Alert(Choose(host, "Failed open GPS. Check settings of your device",
                      "Fallita apertura GPS. Controlla i settings del dispositivo") +
               suffix);
    CloseGps(host);
    return false;
}

// True when the port is open and set up and the reader runs; otherwise the
// user is told, the source is closed again and the opening operation ends.
// An error of the reader's start is not caught: it ends the open with the
// port open, the source marked running and the timer off.
bool OpenSerial(PositionSourceHost& host, OpenKind kind)
{
    try {
        CloseCOMPort();
        if (!OpenCOMPort("com" + host.ComPortText())) {
            host.Alert("Problem opening COMPort");
            CloseGps(host);
            return false;
        }
        if (!SetupCOMPort()) {
            host.Alert(kind == OpenKind::Navigation ? "Problem setting COMPort" : "Problem opening COMPort");
            CloseGps(host);
            return false;
        }
        host.Alert(Choose(host, "SetupCOMPort OK receiving data...", "SetupCOMPort OK sto ricevendo i dati..."));
    } catch (...) {
        host.Alert("Failed opening COMPort");
        CloseGps(host);
        return false;
    }
    StartGpsThread();
    return true;
}

// How many closes have begun and not yet finished. A close that meets an error
// shows an alert, and the alert lets other commands run before the source is
// marked stopped.
int closesUnderWay = 0;

class CloseUnderWay {
public:
    CloseUnderWay() { ++closesUnderWay; }
    ~CloseUnderWay() { --closesUnderWay; }
    CloseUnderWay(const CloseUnderWay&) = delete;
    CloseUnderWay& operator=(const CloseUnderWay&) = delete;
};

bool OpenSource(PositionSourceHost& host, OpenKind kind)
{
    return UseGpsApi ? OpenDriver(host) : OpenSerial(host, kind);
}

// Closes the device or holds the reader and closes the port. False when the
// driver refused to close: the device stays open and the source running.
bool CloseSource(PositionSourceHost& host)
{
    try {
        if (UseGpsApi) {
            if (!CloseGpsDevice()) {
                host.Alert("Failed closing GPS!");
                return false;
            }
        } else {
            // The port is closed only while the reader is held away from it.
            PauseGpsThread();
            CloseCOMPort();
        }
    } catch (...) {
        host.Alert("errore in chiusura GPS");
    }
    return true;
}

}  // namespace

void StartGetPosition(PositionSourceHost& host)
{
    GettingPosition = true;
    RadarFrame = 1;
    if (GpsRunning) {
        // A running timer switches to recording at its next tick. A source left
        // running with its timer off (a refused driver close, a reader that
        // failed to start) is polled again, as START would do. But not a source
        // that is being closed: its timer would outlive it.
        if (closesUnderWay == 0)
            host.SetTimerEnabled(true);
        return;
    }
    GpsRunning = true;
    if (!OpenSource(host, OpenKind::Recording))
        return;
    host.SetTimerEnabled(true);
}

void OpenGpsForNavigation(PositionSourceHost& host)
{
    if (GpsRunning) {
        host.SetTimerEnabled(true);
        return;
    }
    GpsRunning = true;
    host.PlaySoundCue("sounds\\start.WAV");
    if (!OpenSource(host, OpenKind::Navigation))
        return;
    host.SetTimerEnabled(true);
}

void CloseGps(PositionSourceHost& host)
{
    const CloseUnderWay closing;
    host.SetTimerEnabled(false);
    GettingPosition = false;
    host.ResetDisplay();
    if (!CloseSource(host))
        return;
    GpsRunning = false;
}

void StopGps(PositionSourceHost& host)
{
    host.SetTimerEnabled(false);
    GettingPosition = false;
    if (!GpsRunning)
        return;
    host.ResetDisplay();
    {
        const CloseUnderWay closing;
        if (!CloseSource(host))
            return;
        GpsRunning = false;
    }
    host.PlaySoundCue("sounds\\stop.wav");
    host.Alert(Choose(host, "COMPort closed!", "COMPort chiusa!"));
}

void ShutdownGps(PositionSourceHost& host)
{
    host.SetTimerEnabled(false);
    GpsRunning = false;
    // In driver mode this still ends a reader held by an earlier use of the port.
    PauseGpsThread();
    if (!UseGpsApi)
        CloseCOMPort();
    StopGpsThread();
    if (UseGpsApi)
        (void)CloseGpsDevice();
}

void ParseNmeaData(const std::string& text, double& latitude, double& longitude)
{
    const CNMEAparser parser(text);
    FixQuality = parser.FixQuality;
    Heading = parser.Course;
    Speed = parser.SpeedKnots * KnotsToKmh;
    latitude = parser.Latitude;
    longitude = parser.Longitude;
}

std::string LatestNmeaText(bool take)
{
    if (!GpsThread)
        return {};
    std::uint32_t storedAt = 0;
    std::string text = take ? GpsThread->TakeNmeaBuffer(&storedAt) : GpsThread->ReadNmeaBuffer(&storedAt);
    if (text.empty())
        return text;
    // Unsigned difference: right across the wrap of the tick count.
    if (static_cast<std::uint32_t>(GetTickCount() - storedAt) <= NmeaTextStaleAfterMs)
        return text;
    // A receiver gone quiet leaves its last text behind; it must not pass for
    // a fresh update on every tick.
    if (!take) {
        std::uint32_t takenAt = 0;
        std::string taken = GpsThread->TakeNmeaBuffer(&takenAt);
        // The reader stored a new text between the read and the take: that one
        // is fresh and is used now rather than lost unseen.
        if (!taken.empty() && static_cast<std::uint32_t>(GetTickCount() - takenAt) <= NmeaTextStaleAfterMs)
            return taken;
    }
    return {};
}
