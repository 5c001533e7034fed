// The operating-system version query, and the one version test the program
// makes: newer devices (major version 5 or later) get the shell's image loader,
// the camera library and the GPS driver.
//
// On Linux the reported major version is 5. Setting the environment variable
// QUELLMARK_OS_MAJOR to a whole number from 0 to 4 makes the program behave as
// on an older device; any other value is ignored. Tests install a FakeVersion (fake_version.h).
#pragma once

#include <cstdint>

// The version record as the program fills it: 276 bytes, the size field first.
struct OSVERSIONINFOW {
    std::uint32_t dwOSVersionInfoSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformId;
    char16_t szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276, "the version record is 276 bytes");

namespace platform {

class VersionSource {
public:
    virtual ~VersionSource() = default;
    // Fills the version fields of info; false when the query fails.
    virtual bool Query(OSVERSIONINFOW& info) = 0;
};

// Major version 5 (or the lower one from QUELLMARK_OS_MAJOR), minor 2.
class LinuxVersion final : public VersionSource {
public:
    bool Query(OSVERSIONINFOW& info) override;
};

// The version source in use; the Linux one unless a test installed another.
VersionSource& CurrentVersionSource();
void SetVersionSource(VersionSource* source);  // nullptr goes back to the Linux one

}  // namespace platform

// Fills *info when its size field holds sizeof(OSVERSIONINFOW); false (and
// *info untouched) otherwise or when the query fails.
bool GetVersionExW(OSVERSIONINFOW* info);

// True when the operating system reports major version 5 or more. Asks anew at
// every call; a failed query counts as an old device.
bool OsVersionAtLeast5();
