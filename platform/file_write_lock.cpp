#include "platform/file_write_lock.h"

#include "platform/file_error.h"
#include "platform/file_links.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

FileWriteLock::FileWriteLock(const std::string& path, int waitMs, const std::string& what)
{
    // The file itself cannot carry the lock: every write puts a new file in
    // its place. Its folder stays.
    fd_ = ::open(FolderOf(FileBehindLinks(path, what)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return;  // nowhere to write: the write itself reports it
        // A folder that may be written but not read (mode 0300) cannot be
        // opened, and nothing else would do: every copy must lock this very
        // folder, and root's copy can open it. Writing unlocked here would
        // throw away what another copy wrote meanwhile.
        throw EFileError("Cannot write " + what + " \"" + path + "\": its folder cannot be read (" +
                         ErrorText(error) + "), so the write cannot be locked against another copy of the program");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            // No locks on this file system: writes go unlocked, as before.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            throw EFileError("Cannot write " + what + " \"" + path +
                             "\": another program (another copy of this one?) has been writing it for " +
                             std::to_string(waitMs / 1000) + " s");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

FileWriteLock::~FileWriteLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // drops the lock
}

}  // namespace platform
