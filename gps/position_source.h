// Opening, polling and closing the position source for the main window: the
// GPS driver in driver mode, the serial port and its reader thread in COM mode.
// Everything here runs on the GUI thread.
//
// The window is reached only through PositionSourceHost, so that this folder
// never depends on the screen: the alert panel, the language flag, the display
// reset, the once-a-second timer, the port-number field and the sound cues.
#pragma once

#include <cstdint>
#include <string>

#include "gps/com_port.h"

// What the position source needs of the window it works for.
class PositionSourceHost {
public:
    virtual ~PositionSourceHost() = default;
    // Shows a message on the alert panel; returns when the panel is gone again.
    virtual void Alert(const std::string& text) = 0;
    // The language flag: true for English, false for Italian.
    virtual bool English() const = 0;
    // The distance text emptied, the "splash" picture shown (and noted as the
    // picture on display), the fix-quality bar at 0.
    virtual void ResetDisplay() = 0;
    // Switches the once-a-second update on or off. Switching on a timer that
    // already runs leaves its rhythm alone.
    virtual void SetTimerEnabled(bool enabled) = 0;
    // The text of the port-number field.
    virtual std::string ComPortText() const = 0;
    // Plays a sound cue (a wave file relative to the program folder, "\"
    // separated) and returns when it has ended.
    virtual void PlaySoundCue(const std::string& name) = 0;
};

// The once-a-second update's interval.
inline constexpr std::uint32_t PollIntervalMs = 1000;

// The longest a reader's ReadCOMPort call takes while a receiver talks: the
// size limit filled at 9600 baud (10 bits a byte on the line), plus the quiet
// time that ends a call after the last byte.
// Kept under its own name so that the reader's own figure can take its place.
inline constexpr std::uint32_t ReaderLongestReadMs =
    static_cast<std::uint32_t>((ReadSizeLimit * 10 * 1000 + ComBaudRate - 1) / ComBaudRate) + ReadQuietMs;

// A text that the reader has not replaced for longer than this has outlived
// its receiver: one whole read plus one tick of the update.
inline constexpr std::uint32_t NmeaTextStaleAfterMs = ReaderLongestReadMs + PollIntervalMs;

// "Get pos": recording mode on (radar from frame 1) and the source opened, or
// left running, with the timer on.
void StartGetPosition(PositionSourceHost& host);
// The last steps of START: the source opened for navigation with the start cue,
// or only the timer back on when the source runs already.
void OpenGpsForNavigation(PositionSourceHost& host);
// The silent stop: timer off, recording off, display reset, source closed.
void CloseGps(PositionSourceHost& host);
// "STOP": as CloseGps for a running source, with the stop cue and message.
void StopGps(PositionSourceHost& host);
// The close at the end of the main window's life: no display, sound or message.
void ShutdownGps(PositionSourceHost& host);

// The COM-mode poll: parses text, writes FixQuality, Heading and Speed (km/h)
// whatever the text holds, and gives the position (0, 0 when there is none).
void ParseNmeaData(const std::string& text, double& latitude, double& longitude);

// The reader's latest text for the COM-mode poll: taken out of the slot when
// take is set, otherwise read and left there. Empty when there is no reader or
// no text, and when the text is older than NmeaTextStaleAfterMs; such a text
// is taken out, so that the ticks that follow find nothing either.
std::string LatestNmeaText(bool take);
