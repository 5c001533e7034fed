// A settable operating-system version for tests.
#pragma once

#include "platform/version.h"

#include <cstdint>

namespace platform {

// A version for tests: a settable major version, a query that can fail, and a
// count of the queries made.
class FakeVersion final : public VersionSource {
public:
    explicit FakeVersion(std::uint32_t majorVersion = 5) : major(majorVersion) {}
    bool Query(OSVERSIONINFOW& info) override
    {
        ++queries;
        if (fails)
            return false;
        info.dwMajorVersion = major;
        info.dwMinorVersion = 0;
        info.dwBuildNumber = 0;
        info.dwPlatformId = 3;  // Windows CE
        return true;
    }

    std::uint32_t major;
    bool fails = false;
    int queries = 0;
};

// Installs a fake version for the lifetime of a scope.
class ScopedFakeVersion {
public:
    explicit ScopedFakeVersion(std::uint32_t major = 5) : version(major) { SetVersionSource(&version); }
    ~ScopedFakeVersion() { SetVersionSource(nullptr); }
    ScopedFakeVersion(const ScopedFakeVersion&) = delete;
    ScopedFakeVersion& operator=(const ScopedFakeVersion&) = delete;
    FakeVersion version;
};

}  // namespace platform
