// The drawings: every picture the program shows, at its exact pixel size.
#pragma once

#include "canvas.h"

namespace artgen {

enum class Tone { Good, Grey };  // the active compass, and the inactive one in grey tones

// 88 x 88: dial in a metallic bezel; with a pointer cone at `degrees`
// clockwise from up, or without a pointer when `withPointer` is false.
Canvas Compass(Tone tone, double degrees, bool withPointer = true);
// 88 x 88: radar screen with its sweep at `degrees` clockwise from up.
Canvas Radar(double degrees);
// 5 x 5: the object marked on the radar.
Canvas Cosa();
// 88 x 88: the idle picture.
Canvas Splash();

enum class Button { Help, Close, SavePos, Start, Stop };
// 42 x 42 (help, close, savepos) or 50 x 50 (start, stop); `pressed` adds the
// shadow along the inner top and left edges.
Canvas ButtonFace(Button button, bool pressed);
// 102 x 50: the PHOTO button of the main window.
Canvas PhotoButton();
// 32 x 32: the window icon.
Canvas WindowIcon();

}  // namespace artgen
