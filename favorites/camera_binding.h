// The camera-capture library "Lensgrab.dll", bound at start-up on devices with
// operating-system major version 5 or later. Only whether fnCameraCapture is
// bound decides what the save-favourite window's Photo command does.
#pragma once

#include "platform/dynlib.h"

// Takes a picture and stores it as a JPEG at the NUL-terminated UTF-16 path,
// with the position (decimal degrees, north and east positive) in its EXIF
// fields; 0 on success.
using TCameraCapture = int (*)(const char16_t* jpgPath, double latitude, double longitude);

extern bool CameraLibraryLoaded;
extern HMODULE CameraLibraryHandle;
extern TCameraCapture fnCameraCapture;
extern TExitProc CameraLibrarySavedExitProc;

// Binds fnCameraCapture; does nothing once the library is loaded.
void LoadCameraLibrary();
// The end-of-program handler: puts the earlier handler back, frees the library.
void UnloadCameraLibrary();
// The unit's start-up step; runs right after the image loader's.
void CameraBinding_Init();
