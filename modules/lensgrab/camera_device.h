// Which camera the module takes its still from: the registry value
//   [HKEY_LOCAL_MACHINE\Software\Quellmark\Camera]  Device = "/dev/video0"
// A device path selects that Video4Linux camera; "test" selects GStreamer's
// test picture source instead of a camera (for trying the program and for the
// tests). No value, or no registry file, means "/dev/video0".
#pragma once

#include <string>

namespace lensgrab {

inline constexpr const char* CameraKey = "\\Software\\Quellmark\\Camera";
inline constexpr const char* DefaultCameraDevice = "/dev/video0";
inline constexpr const char* TestPictureDevice = "test";

std::string ReadCameraDevice();

}  // namespace lensgrab
