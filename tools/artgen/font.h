// A small 5 x 7 bitmap font of our own, enough for the words on the pictures.
#pragma once

#include "canvas.h"

#include <string>

namespace artgen {

// Draws `text` centred on (centreX, centreY); each lit dot of a glyph becomes a
// cellWidth x cellHeight rectangle, glyphs are one empty column apart.
void DrawText(Canvas& canvas, const std::string& text, double centreX, double centreY, double cellWidth,
              double cellHeight, Rgb colour);

// The text's size in pixels at the given cell size.
double TextWidth(const std::string& text, double cellWidth);

}  // namespace artgen
