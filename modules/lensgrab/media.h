// What the camera module asks of its media helper, lensgrab-media.so, which
// sits beside it in the program folder: the still picture (GStreamer) and the
// position in the photo's EXIF fields (exiv2). The module loads the helper at
// its first capture, so the program's start, and a second start that only
// brings the first window forward, map neither library. One C entry point
// hands out a table of C calls; nothing is thrown across it.
#pragma once

#include <cstddef>

extern "C" {

struct LensgrabMedia {
    int version;  // LensgrabMediaVersion of the helper's build
    // One still from device (a Video4Linux path or "test"). Returns a code of
    // platform/camera_api.h; on CameraCaptureOk *jpeg holds *size bytes that
    // freeStill releases, otherwise detail holds the reason (NUL-terminated,
    // cut to detailSize bytes).
    int (*captureStill)(const char* device, unsigned char** jpeg, std::size_t* size, char* detail,
                        std::size_t detailSize);
    void (*freeStill)(unsigned char* jpeg);
    // The position into the EXIF GPS fields of the JPEG file at path. 0 on
    // success, otherwise non-zero with the reason in detail.
    int (*writeGpsPosition)(const char* path, double latitude, double longitude, char* detail,
                            std::size_t detailSize);
};

}  // extern "C"

inline constexpr int LensgrabMediaVersion = 1;
inline constexpr const char* LensgrabMediaFile = "lensgrab-media.so";
inline constexpr const char* LensgrabMediaEntryName = "LensgrabMediaEntry";
using LensgrabMediaEntryFn = const LensgrabMedia* (*)();
