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
// 102 x 50: the PHOTO button of the main window and the Photo button of the
// save-favourite window: an orange rounded button bearing the word Photo.
Canvas PhotoButton();
// 102 x 50: the save-favourite window's Rec button, orange, bearing the word Rec.
Canvas RecButton();
// 70 x 70: the favourites window's choose button, a pale green tile with a
// magnifying glass over a small red car.
Canvas ChooseTile();
// 70 x 70: the favourites window's delete button, a pale red tile with a small
// waste bin.
Canvas DeleteTile();
// 35 x 35: the favourites window's delete-photo icon, a grey tile with a black
// camera crossed out by a red X.
Canvas DeletePhotoTile();
// 32 x 32: the window icon.
Canvas WindowIcon();

}  // namespace artgen
