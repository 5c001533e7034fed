// The save-favourite window's capture step over the camera module: one call,
// one message in the user's language when it fails.
#pragma once

#include <optional>
#include <string>

// The message for a failure code of platform/camera_api.h, in English or Italian.
std::string CameraFailureMessage(int code, bool english);

// Takes the photo of the target at latitude/longitude (decimal degrees) through
// the bound fnCameraCapture and stores it as jpgPath (the program's path of the
// photo, PhotoBaseName + ".jpg"), its position in the EXIF GPS fields.
// Returns nothing on success, otherwise the message to show; the module's own
// detail goes to detail when given. Without a bound camera function it fails as
// a missing camera does.
std::optional<std::string> CapturePhoto(double latitude, double longitude, const std::string& jpgPath, bool english,
                                        std::string* detail = nullptr);
