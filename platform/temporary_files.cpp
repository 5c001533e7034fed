/*
 * Locks temporary files and clears unlocked leftovers with flock. LockTemporary takes a
 * nonblocking exclusive lock, then compares the descriptor's device and inode with those the path
 * now names. RemoveUnlockedLeftovers gathers matching names first, then opens each relative to the
 * folder and unlinks it only when it is a regular file whose lock can be taken.
 */
#include "platform/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

bool LockTemporary(int fd, const std::string& path)
{
    struct stat opened {};
    struct stat named {};
    // LOCK_NB makes a held lock fail at once instead of waiting; the && chain stops at the first
    // failing step.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void RemoveUnlockedLeftovers(const std::string& folder, const std::function<bool(const char* name)>& isLeftoverName)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // The listing gets a descriptor of its own: closedir closes it, while
    // dir stays open for the removals below.
    const int listed = ::dup(dir);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0)
            ::close(listed);
        ::close(dir);
        return;
    }
    // Names are gathered before any removal, so no unlink runs while readdir walks the directory.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries))
        if (isLeftoverName(entry->d_name))
            leftovers.emplace_back(entry->d_name);
    ::closedir(entries);

    for (const std::string& name : leftovers) {
        // O_NOFOLLOW refuses links and O_NONBLOCK keeps the open from hanging on a FIFO; S_ISREG
        // then passes over anything not a regular file.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}

}  // namespace platform
