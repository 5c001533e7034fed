/*
 * Reports an operating-system version through a replaceable source. GetVersionExW checks the
 * record's size field and forwards to the source from CurrentVersionSource, which is the built-in
 * LinuxVersion unless SetVersionSource stored another; OsVersionAtLeast5 builds a zeroed record,
 * queries it and compares the major version.
 */
#include "platform/version.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint32_t kLinuxMajorVersion = 5;
constexpr std::uint32_t kLinuxMinorVersion = 2;
constexpr std::uint32_t kPlatformIdCe = 3;

// QUELLMARK_OS_MAJOR: a plain decimal number from 0 to 4, or nothing.
std::uint32_t ConfiguredMajorVersion()
{
    // Only a single digit from 0 to 4 with nothing after it is taken: "3" gives 3, while "03" or
    // "5" fall back to 5.
    const char* text = std::getenv("QUELLMARK_OS_MAJOR");
    if (text == nullptr || text[0] < '0' || text[0] > '4' || text[1] != '\0')
        return kLinuxMajorVersion;
    return static_cast<std::uint32_t>(text[0] - '0');
}

LinuxVersion linuxVersion;
// Release stores and acquire loads let a source installed on one thread be seen whole by another;
// the pointee is never deleted here.
std::atomic<VersionSource*> installedSource{nullptr};

}  // namespace

bool LinuxVersion::Query(OSVERSIONINFOW& info)
{
    info.dwMajorVersion = ConfiguredMajorVersion();
    info.dwMinorVersion = kLinuxMinorVersion;
    info.dwBuildNumber = 0;
    info.dwPlatformId = kPlatformIdCe;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    return true;
}

VersionSource& CurrentVersionSource()
{
    VersionSource* source = installedSource.load(std::memory_order_acquire);
    return source ? *source : linuxVersion;
}

void SetVersionSource(VersionSource* source) { installedSource.store(source, std::memory_order_release); }

}  // namespace platform

bool GetVersionExW(OSVERSIONINFOW* info)
{
    // A size field other than 276 bytes rejects the call before the source sees the record.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
        return false;
    return platform::CurrentVersionSource().Query(*info);
}

bool OsVersionAtLeast5()
{
    OSVERSIONINFOW info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&info);  // a failed query leaves major version 0: an old device
    return info.dwMajorVersion >= 5;
}
