// The shell's image-file loader, bound at start-up from "aygshell.dll" on
// devices with operating-system major version 5 or later.
//
// ImageLoaderLoaded is true exactly when the version test passed and the
// library loaded, whether or not it has the function; the main window takes it
// as the sign of a newer device. Callers test the SHLoadImageFile pointer
// itself before calling it.
#pragma once

#include "platform/bitmap.h"
#include "platform/dynlib.h"

// Decodes the photo at a NUL-terminated UTF-16 path; the caller owns the
// bitmap. Null when the file cannot be decoded.
using TSHLoadImageFile = HBITMAP (*)(const char16_t* path);

extern bool ImageLoaderLoaded;
extern HMODULE ImageLoaderHandle;
extern TSHLoadImageFile SHLoadImageFile;
extern TExitProc ImageLoaderSavedExitProc;

// Binds SHLoadImageFile; does nothing once the library is loaded.
void LoadImageLoader();
// The end-of-program handler: puts the earlier handler back, frees the library.
void UnloadImageLoader();
// The unit's start-up step; runs before the camera binding's.
void ImageLoaderBinding_Init();
