/*
 * Turns the program's UTF-16 calls (attributes, erase, launch) into Linux paths and hands them to
 * the installed FileService, which is the Linux one unless a test has set another.
 * LinuxFileService maps stat results onto attribute bits, unlinks files, and starts xdg-open
 * through StartProgram. Failures are kept per thread through Fail for GetLastError.
 */
#include "platform/file_service.h"

#include "platform/program_folder.h"
#include "platform/spawn.h"
#include "platform/utf16.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint32_t kFileAttributeNormal = 0x80;
// A file counts as read-only only when the owner, group and other write bits are all clear: mode
// 0444 is read-only, 0644 is not.
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Only Fail sets this, so a call that succeeds leaves the previous error in place.
thread_local std::uint32_t lastError = 0;

LinuxFileService linuxService;
// Read with acquire and set with release. Null means linuxService.
std::atomic<FileService*> installedService{nullptr};

}  // namespace

std::uint32_t LinuxFileService::Attributes(const std::string& path, int& error)
{
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing.
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & kAnyWriteBit) == 0 ? FILE_ATTRIBUTE_READONLY : kFileAttributeNormal;
}

int LinuxFileService::Erase(const std::string& path)
{
    struct stat st;
    // lstat leaves a link unfollowed, so the link itself is unlinked. The read-only refusal
    // applies only to a regular file.
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISREG(st.st_mode) && (st.st_mode & kAnyWriteBit) == 0)
        return EACCES;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int LinuxFileService::Open(const Launch& launch, std::function<void(bool ok)> ended)
{
    if (!launch.verb.empty() && launch.verb != "open")
        return EINVAL;  // the associated program has only the default verb here
    if (launch.file.empty() || !launch.parameters.empty())
        return EINVAL;
    // Only an absolute path is checked beforehand. A relative name or a link such as "https:..."
    // goes to xdg-open as it stands.
    if (launch.file.front() == '/') {
        struct stat st;
        if (::stat(launch.file.c_str(), &st) != 0)
            return errno;
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (::access(launch.file.c_str(), R_OK) != 0)
            return errno;
    }
    const Spawned started = StartProgram({"xdg-open", launch.file}, launch.directory);
    if (started.error != 0)
        return started.error;
    // Should no waiter thread be had, xdg-open is left to be reaped when we
    // end and its outcome is never known: it was started, and nothing is said.
    if (ended)
        ReapInBackground(started.pid, [ended = std::move(ended)](int status) { ended(ProgramSucceeded(status)); });
    else
        ReapInBackground(started.pid);
    return 0;
}

FileService& CurrentFileService()
{
    FileService* service = installedService.load(std::memory_order_acquire);
    return service ? *service : linuxService;
}

void SetFileService(FileService* service) { installedService.store(service, std::memory_order_release); }

std::string SysErrorMessage(int error)
{
    char buffer[256];
    // GNU strerror_r: the text may or may not be placed in buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // GNU strerror_r returns a pointer to the text, which may lie outside buffer. A null pointer
    // falls back to a text made from the number.
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(error);
}

}  // namespace platform

namespace {

std::string LinuxText(const char16_t* text)
{
    // A null text becomes "", which Launch treats as no directory given.
    return text ? platform::ToLinuxPath(platform::Narrow(text)) : std::string();
}

bool Fail(int error)
{
    platform::lastError = static_cast<std::uint32_t>(error);
    return false;
}

}  // namespace

std::uint32_t GetFileAttributesW(const std::u16string& path)
{
    int error = 0;
    const std::uint32_t attributes =
        platform::CurrentFileService().Attributes(platform::ToLinuxPath(platform::Narrow(path)), error);
    // A service that leaves error at 0 still leaves a number for GetLastError: ENOENT.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        Fail(error != 0 ? error : ENOENT);
    return attributes;
}

bool DeleteFileW(const std::u16string& path)
{
    const int error = platform::CurrentFileService().Erase(platform::ToLinuxPath(platform::Narrow(path)));
    return error == 0 ? true : Fail(error);
}

bool ShellExecuteEx(SHELLEXECUTEINFO* info, std::function<void(bool ok)> ended)
{
    if (info == nullptr)
        return Fail(EINVAL);
    // Cleared before the checks, so hProcess is null after a failed call as well.
    info->hProcess = nullptr;
    if (info->lpFile == nullptr || info->lpFile[0] == u'\0')
        return Fail(EINVAL);
    platform::Launch launch;
    // The verb and parameters are only narrowed. Only file and directory pass through ToLinuxPath.
    launch.verb = info->lpVerb ? platform::Narrow(info->lpVerb) : std::string();
    launch.file = LinuxText(info->lpFile);
    launch.parameters = info->lpParameters ? platform::Narrow(info->lpParameters) : std::string();
    launch.directory = LinuxText(info->lpDirectory);
    const int error = platform::CurrentFileService().Open(launch, std::move(ended));
    return error == 0 ? true : Fail(error);
}

std::uint32_t GetLastError() { return platform::lastError; }
