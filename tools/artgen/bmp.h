// Windows BMP files, byte for byte: 14-byte file header, 40-byte
// BITMAPINFOHEADER, no compression, rows bottom-up and padded to 4 bytes.
#pragma once

#include "canvas.h"

#include <cstdint>
#include <vector>

namespace artgen {

// 8 bits per pixel with a full 256-entry palette (pixel data at byte 1078).
// Pictures with more than 256 colours are reduced by median cut.
std::vector<std::uint8_t> Bmp8(const Canvas& canvas);
// 24 bits per pixel, no palette (pixel data at byte 54).
std::vector<std::uint8_t> Bmp24(const Canvas& canvas);
// 32 bits per pixel, no palette, alpha 255 in every pixel (pixel data at byte 54).
std::vector<std::uint8_t> Bmp32(const Canvas& canvas);

// The palette an 8-bit picture of this canvas gets (at most 256 colours).
std::vector<Rgb> MakePalette(const Canvas& canvas);

}  // namespace artgen
