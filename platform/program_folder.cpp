#include "platform/program_folder.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

namespace {
std::mutex folderLock;
std::string overrideFolder;

std::string WithSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// The executable does not move while it runs, so its folder is looked up
// once: every photo name is made from it.
const std::string& RealFolder()
{
    static const std::string folder = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec)
            return WithSlash(std::filesystem::current_path(ec).string());
        return WithSlash(exe.parent_path().string());
    }();
    return folder;
}
}  // namespace

std::string ExecutableFolder()
{
    {
        std::lock_guard<std::mutex> guard(folderLock);
        if (!overrideFolder.empty())
            return overrideFolder;
    }
    return RealFolder();
}

void SetProgramFolderForTesting(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(folderLock);
    overrideFolder = folder.empty() ? std::string() : WithSlash(folder);
}

std::string ToLinuxPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace platform
