// One still picture from a camera, as JPEG bytes, through GStreamer:
// v4l2src (or videotestsrc) ! videoconvert ! jpegenc ! appsink, built element by
// element so that no device name is ever parsed as pipeline text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lensgrab {

struct StillResult {
    int code = 0;                     // a code of platform/camera_api.h
    std::string detail;               // what went wrong, for the user (UTF-8)
    std::vector<std::uint8_t> jpeg;   // the picture when code is CameraCaptureOk
};

// device: a Video4Linux device path, or TestPictureDevice.
StillResult CaptureStill(const std::string& device);

}  // namespace lensgrab
