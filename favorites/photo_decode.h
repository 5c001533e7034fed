// A photo decoded for a window. The image loader decodes on the window's
// thread, which answers nothing until it is done; a large photo takes a
// noticeable while, so the wait cursor is shown over the program's windows
// for exactly as long as the decoding runs, and taken away on every path out.
#pragma once

#include "platform/bitmap.h"

#include <string>

// Decodes the photo at the program's path with SHLoadImageFile (which the
// caller has tested to be bound); the caller owns the bitmap, null when the
// file cannot be decoded.
HBITMAP DecodePhotoForDisplay(const std::string& path);
