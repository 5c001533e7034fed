/*
 * Binds the shell's image-file loader once at start-up, on newer devices only, and hooks an
 * end-of-program handler into the chain that restores the previous handler and frees the library.
 */
#include "favorites/image_loader_binding.h"

#include "platform/version.h"

namespace {
// A handle below this is a failed load, not a module.
constexpr HMODULE kFirstValidModule = 32;
}  // namespace

bool ImageLoaderLoaded = false;
HMODULE ImageLoaderHandle = 0;
TSHLoadImageFile SHLoadImageFile = nullptr;
TExitProc ImageLoaderSavedExitProc = nullptr;

void LoadImageLoader()
{
    if (ImageLoaderLoaded)
        return;
    if (!OsVersionAtLeast5()) {
        ImageLoaderLoaded = false;
        return;
    }
    ImageLoaderHandle = LoadLibraryW(u"aygshell.dll");
    // Any handle below 32 is treated as a failed load, so no handler is installed.
    if (ImageLoaderHandle < kFirstValidModule) {
        ImageLoaderLoaded = false;
        return;
    }
    SHLoadImageFile = reinterpret_cast<TSHLoadImageFile>(GetProcAddressW(ImageLoaderHandle, u"SHLoadImageFile"));
    ImageLoaderLoaded = true;
    // The earlier handler is kept first, so that UnloadImageLoader can put the chain back.
    ImageLoaderSavedExitProc = ExitProc;
    ExitProc = UnloadImageLoader;
}

void UnloadImageLoader()
{
    ExitProc = ImageLoaderSavedExitProc;
    FreeLibrary(ImageLoaderHandle);
}

void ImageLoaderBinding_Init() { LoadImageLoader(); }
