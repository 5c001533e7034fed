/*
 * Binds the camera library at most once per successful load, and chains UnloadCameraLibrary into
 * the end-of-program handler ahead of the handler that was there before.
 */
#include "favorites/camera_binding.h"

#include "platform/version.h"

namespace {
// A handle below this is a failed load, not a module.
constexpr HMODULE kFirstValidModule = 32;
}  // namespace

bool CameraLibraryLoaded = false;
HMODULE CameraLibraryHandle = 0;
TCameraCapture fnCameraCapture = nullptr;
TExitProc CameraLibrarySavedExitProc = nullptr;

void LoadCameraLibrary()
{
    if (CameraLibraryLoaded)
        return;
    if (!OsVersionAtLeast5()) {
        CameraLibraryLoaded = false;
        return;
    }
    CameraLibraryHandle = LoadLibraryW(u"Lensgrab.dll");
    // A failed load leaves CameraLibraryLoaded false, so a later LoadCameraLibrary call tries
    // again.
    if (CameraLibraryHandle < kFirstValidModule) {
        CameraLibraryLoaded = false;
        return;
    }
    fnCameraCapture = reinterpret_cast<TCameraCapture>(GetProcAddressW(CameraLibraryHandle, u"fnCameraCapture"));
    // Loaded becomes true even when the lookup finds no such export; fnCameraCapture then stays
    // null, which CapturePhoto treats as no camera.
    CameraLibraryLoaded = true;
    CameraLibrarySavedExitProc = ExitProc;
    ExitProc = UnloadCameraLibrary;
}

void UnloadCameraLibrary()
{
    ExitProc = CameraLibrarySavedExitProc;
    FreeLibrary(CameraLibraryHandle);
}

void CameraBinding_Init() { LoadCameraLibrary(); }
