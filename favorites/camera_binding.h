// The camera-capture library "Lensgrab.dll", bound at start-up on devices with
// operating-system major version 5 or later. Only whether fnCameraCapture is
// bound decides what the save-favourite window's Photo command does.
#pragma once

#include "platform/camera_api.h"
#include "platform/dynlib.h"

// fnCameraCapture's parameters and result: platform/camera_api.h.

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
