// lensgrab-media.so: the camera module's still picture and EXIF writer behind
// the C table of media.h.
#include "modules/lensgrab/media.h"

#include "modules/lensgrab/exif_gps.h"
#include "modules/lensgrab/still_capture.h"
#include "platform/camera_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

namespace {

// Copies at most detailSize-1 bytes and a NUL. A null buffer or a size of zero writes nothing.
void CopyDetail(const std::string& text, char* detail, std::size_t detailSize)
{
    if (detail == nullptr || detailSize == 0)
        return;
    std::size_t n = std::min(text.size(), detailSize - 1);
    // Cut between characters, never inside one.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(detail, text.data(), n);
    detail[n] = 0;
}

// The outputs are cleared first, so every failure path leaves the caller with null and 0.
int CaptureStill(const char* device, unsigned char** jpeg, std::size_t* size, char* detail, std::size_t detailSize)
{
    *jpeg = nullptr;
    *size = 0;
    try {
        lensgrab::StillResult still = lensgrab::CaptureStill(device);
        if (still.code != CameraCaptureOk) {
            CopyDetail(still.detail, detail, detailSize);
            return still.code;
        }
        // At least one byte is allocated, so an empty JPEG still gets a non-null buffer for
        // FreeStill. The copy of zero bytes is then harmless.
        auto* copy = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(still.jpeg.size(), 1)));
        if (copy == nullptr) {
            CopyDetail("Not enough memory for the picture", detail, detailSize);
            return CameraCaptureFailed;
        }
        std::memcpy(copy, still.jpeg.data(), still.jpeg.size());
        *jpeg = copy;
        *size = still.jpeg.size();
        return CameraCaptureOk;
    } catch (const std::exception& error) {
        CopyDetail(error.what(), detail, detailSize);
    } catch (...) {
        CopyDetail("Unknown failure", detail, detailSize);
    }
    return CameraCaptureFailed;
}

// Releases buffers from the malloc in CaptureStill, so the module must return the still here
// rather than free it itself.
void FreeStill(unsigned char* jpeg) { std::free(jpeg); }

// Every failure returns 1, thrown ones included, and its reason is copied to detail.
int WriteGpsPosition(const char* path, double latitude, double longitude, char* detail, std::size_t detailSize)
{
    try {
        const std::string failure = lensgrab::WriteGpsPosition(path, latitude, longitude);
        if (failure.empty())
            return 0;
        CopyDetail(failure, detail, detailSize);
    } catch (const std::exception& error) {
        CopyDetail(error.what(), detail, detailSize);
    } catch (...) {
        CopyDetail("Unknown failure", detail, detailSize);
    }
    return 1;
}

// The table has static storage, so the pointer the entry returns stays valid while the helper is
// loaded.
constexpr LensgrabMedia kMedia{LensgrabMediaVersion, &CaptureStill, &FreeStill, &WriteGpsPosition};

}  // namespace

// LoadMedia looks this up by LensgrabMediaEntryName.
extern "C" __attribute__((visibility("default"))) const LensgrabMedia* LensgrabMediaEntry() { return &kMedia; }

static_assert(std::is_same_v<decltype(&LensgrabMediaEntry), LensgrabMediaEntryFn>, "the helper's entry and the module's agree");
