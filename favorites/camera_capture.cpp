/*
 * Wraps the camera module's single capture call. CapturePhoto widens the path to UTF-16 and passes
 * it, the coordinates and a zeroed detail buffer to fnCameraCapture. It then narrows whatever
 * detail the module wrote and turns any code other than success into a user message through
 * CameraFailureMessage.
 */
#include "favorites/camera_capture.h"

#include "favorites/camera_binding.h"
#include "platform/camera_api.h"
#include "platform/utf16.h"

#include <array>

namespace {

// Room for the module's detail: a device name and GStreamer's sentence.
constexpr int kDetailChars = 512;

}  // namespace

std::string CameraFailureMessage(int code, bool english)
{
    switch (code) {
    case CameraNoDevice:
        return english ? "No camera found" : "Nessuna fotocamera trovata";
    case CameraBusy:
        return english ? "The camera is in use by another program" : "Fotocamera occupata da un altro programma";
    case CameraWriteFailed:
        return english ? "The photo could not be saved" : "Impossibile salvare la foto";
    case CameraBadArgument:
        return english ? "target data incorrect. Out of range" : "dati obbiettivo non corretti. Oltre i limiti";
    // Any code without its own case, including ones this switch does not know, gets the generic
    // could-not-take-the-picture message.
    default:
        return english ? "The camera could not take the picture" : "La fotocamera non ha scattato la foto";
    }
}

std::optional<std::string> CapturePhoto(double latitude, double longitude, const std::string& jpgPath, bool english,
                                        std::string* detail)
{
    // With no bound function, no call is made and the result matches a missing device, so the user
    // sees one message for both cases.
    if (fnCameraCapture == nullptr) {
        if (detail != nullptr)
            *detail = "The camera module is not loaded";
        return CameraFailureMessage(CameraNoDevice, english);
    }
    // Zero-filled so that the detail reads as empty text when the module writes nothing into it.
    std::array<char16_t, kDetailChars> text{};
    const std::u16string path = platform::Widen(jpgPath);
    const int code = fnCameraCapture(path.c_str(), latitude, longitude, text.data(), kDetailChars);
    // The detail is copied whether or not the capture succeeded.
    if (detail != nullptr)
        *detail = platform::Narrow(text.data());
    if (code == CameraCaptureOk)
        return std::nullopt;
    return CameraFailureMessage(code, english);
}
