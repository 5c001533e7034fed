#include "platform/replace_file.h"

#include "platform/file_error.h"
#include "platform/file_links.h"
#include "platform/file_owner.h"
#include "platform/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<unsigned> tempCounter{0};

bool AllDigits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

}  // namespace

bool IsTemporaryNameOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + ".tmp-";
    if (fileName.empty() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t dash = name.find('-', prefix.size());
    return dash != std::string::npos && AllDigits(name, prefix.size(), dash) && AllDigits(name, dash + 1, name.size());
}

void ReplaceFileAtomically(const std::string& path, const std::string& contents, const std::string& what)
{
    if (path.empty() || path.back() == '/')
        WriteFailed(path, EISDIR, what);
    // Through a link to the file it leads to: the link the user made stays.
    const std::string target = FileBehindLinks(path, what);
    const std::string folder = FolderOf(target);
    const std::string fileName = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    if (fileName.empty())
        WriteFailed(path, EISDIR, what);

    RemoveUnlockedLeftovers(folder, [&](const char* name) { return IsTemporaryNameOf(name, fileName); });

    // The new file keeps the old one's permissions; a new file gets the usual
    // ones. Something that is not a plain file (a pipe, a link to a device, a
    // folder) is never replaced: the reader refuses it too, so the user
    // learns of it and nothing of theirs is written over. Nor is a file the
    // user may not write, nor one without any write permission bit (made
    // read-only on purpose), not even by root: the rename would replace it
    // all the same, as the folder may be written.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        WriteFailed(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL, what);
    if (exists && (old.st_mode & 0222) == 0)
        WriteFailed(path, EACCES, what, "the file is read-only");  // root too, who may write anything
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        WriteFailed(path, errno, what);
    const bool keepMode = exists;

    // Who the new file belongs to. It keeps the old file's owner: a user who
    // once ran the program as root (through sudo, to reach a serial port)
    // must still be able to write the file afterwards. For the same reason a
    // file that root makes in someone else's folder is given to the folder's
    // owner. An ordinary user can only give a file to themselves, so the file
    // of another user (one they may write through its group or other bits) is
    // not replaced: the new file would be theirs, and its owner could lose it.
    // (Where the file system gives every file one owner of its own, as on a
    // memory stick, the new file has the old one's owner already.)
    uid_t owner = static_cast<uid_t>(-1);
    gid_t group = static_cast<gid_t>(-1);
    if (exists) {
        owner = old.st_uid;
        group = old.st_gid;
    } else {
        OwnerOfNewFileIn(folder, owner, group);
    }

    // The temporary file is locked from its creation to its rename, so that a
    // write in another process never takes it for a leftover. Should one have
    // removed it between the two steps, the name no longer leads to this file
    // and another name is tried.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            WriteFailed(path, errno, what);
        if (fd < 0)
            continue;
        if (!LockTemporary(fd, temp)) {
            ::close(fd);
            fd = -1;
            if (attempt >= 100)
                WriteFailed(path, EEXIST, what);
        }
    }
    // Removed while still locked, so no other write can take the name meanwhile.
    auto abandon = [&](int error, const char* why = "") {
        ::unlink(temp.c_str());
        ::close(fd);
        WriteFailed(path, error, what, why);
    };

    struct stat made {};
    if (::fstat(fd, &made) != 0)
        abandon(errno);
    const uid_t none = static_cast<uid_t>(-1);
    bool ownerKept = owner == none || made.st_uid == owner;
    if (!ownerKept)
        ownerKept = ::fchown(fd, owner, group) == 0 || ::fchown(fd, owner, static_cast<gid_t>(-1)) == 0;
    else if (owner != none && made.st_gid != group)
        (void)::fchown(fd, static_cast<uid_t>(-1), group);  // best effort: the owner keeps the file
    if (!ownerKept && exists)
        abandon(EPERM, "the file belongs to another user, and the new file would be yours");
    if (keepMode)
        (void)::fchmod(fd, old.st_mode & 07777);  // best effort: the contents matter more

    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        abandon(errno);
    // Closed only now: the lock covered the temporary name until it was gone.
    // A failing close after fsync loses nothing that was written.
    ::close(fd);

    // Make the rename itself last across a power cut.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace platform
