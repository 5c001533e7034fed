#include "platform/file_links.h"

#include "platform/file_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string FileBehindLinks(const std::string& path, const std::string& what)
{
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return current;  // changed under us or unreadable: the write goes by the name
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' || current.find('/') == std::string::npos ? target : FolderOf(current) + target;
    }
    WriteFailed(path, ELOOP, what);
}

}  // namespace platform
