#include "platform/file_service.h"

#include "platform/dynlib.h"  // Narrow
#include "platform/program_folder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::uint32_t kFileAttributeNormal = 0x80;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr std::size_t kWaiterStack = 64 * 1024;  // the waiter only calls waitpid

thread_local std::uint32_t lastError = 0;

LinuxFileService linuxService;
std::atomic<FileService*> installedService{nullptr};

void* WaitForChild(void* arg)
{
    const pid_t pid = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(arg));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Reaps the child on a detached thread of its own, so the caller never waits
// and no zombie stays behind. Should no thread be had, the child is left to be
// reaped when the program ends: the program never waits for a viewer.
void ReapInBackground(pid_t pid)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, kWaiterStack);
    pthread_t thread;
    void* arg = reinterpret_cast<void*>(static_cast<std::intptr_t>(pid));
    pthread_create(&thread, &attr, WaitForChild, arg);
    pthread_attr_destroy(&attr);
}

// The started program gets default signal handling, no blocked signals and
// none of our open files (the serial port, the settings file).
int Spawn(const char* program, char* const argv[], const std::string& directory, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return rc;
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (rc == 0 && !directory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (rc == 0)
        rc = posix_spawnp(&pid, program, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

std::uint32_t LinuxFileService::Attributes(const std::string& path, int& error)
{
    struct stat st;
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
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISREG(st.st_mode) && (st.st_mode & kAnyWriteBit) == 0)
        return EACCES;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int LinuxFileService::Open(const Launch& launch)
{
    if (!launch.verb.empty() && launch.verb != "open")
        return EINVAL;  // the associated program has only the default verb here
    if (launch.file.empty() || !launch.parameters.empty())
        return EINVAL;
    if (launch.file.front() == '/') {
        struct stat st;
        if (::stat(launch.file.c_str(), &st) != 0)
            return errno;
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (::access(launch.file.c_str(), R_OK) != 0)
            return errno;
    }
    std::string program = "xdg-open";
    std::string file = launch.file;
    char* const argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (int rc = Spawn(program.c_str(), argv, launch.directory, pid); rc != 0)
        return rc;
    ReapInBackground(pid);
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
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(error);
}

}  // namespace platform

namespace {

std::string LinuxText(const char16_t* text)
{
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
    if (attributes == INVALID_FILE_ATTRIBUTES)
        Fail(error != 0 ? error : ENOENT);
    return attributes;
}

bool DeleteFileW(const std::u16string& path)
{
    const int error = platform::CurrentFileService().Erase(platform::ToLinuxPath(platform::Narrow(path)));
    return error == 0 ? true : Fail(error);
}

bool ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (info == nullptr)
        return Fail(EINVAL);
    info->hProcess = nullptr;
    if (info->lpFile == nullptr || info->lpFile[0] == u'\0')
        return Fail(EINVAL);
    platform::Launch launch;
    launch.verb = info->lpVerb ? platform::Narrow(info->lpVerb) : std::string();
    launch.file = LinuxText(info->lpFile);
    launch.parameters = info->lpParameters ? platform::Narrow(info->lpParameters) : std::string();
    launch.directory = LinuxText(info->lpDirectory);
    const int error = platform::CurrentFileService().Open(launch);
    return error == 0 ? true : Fail(error);
}

std::uint32_t GetLastError() { return platform::lastError; }
