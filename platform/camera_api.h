// The camera module's call, as "Lensgrab.dll" (lensgrab.so) exports it under the
// name fnCameraCapture. Shared by the module and the program's binding so both
// sides agree on it.
//
// fnCameraCapture(jpgPath, latitude, longitude, errorText, errorChars):
//   jpgPath     NUL-terminated UTF-16 path of the photo to write, with the
//               program's "\" or Linux "/" separators; its folder is created
//               when missing (its parent must exist);
//   latitude,   the position written into the photo's EXIF GPS fields, decimal
//   longitude   degrees, north and east positive, within -90..90 and -180..180;
//   errorText,  where a failure's detail goes as NUL-terminated UTF-16, cut to
//   errorChars  errorChars characters including the NUL; may be null / 0.
// Returns CameraCaptureOk when the photo stands complete under jpgPath (written
// through a temporary file in the same folder and a rename, so a failure never
// leaves a half-written photo and never touches an existing one), otherwise one
// of the failure codes below.
#pragma once

inline constexpr int CameraCaptureOk = 0;
inline constexpr int CameraNoDevice = 1;       // no camera at the configured device
inline constexpr int CameraBusy = 2;           // the camera is in use by another program
inline constexpr int CameraCaptureFailed = 3;  // the camera gave no picture
inline constexpr int CameraWriteFailed = 4;    // the photo could not be written
inline constexpr int CameraBadArgument = 5;    // no path, or a position out of range

using TCameraCapture = int (*)(const char16_t* jpgPath, double latitude, double longitude, char16_t* errorText,
                               int errorChars);
