#include "favorites/photo_copy.h"

#include "favorites/photo_files.h"
#include "platform/file_owner.h"
#include "platform/file_service.h"
#include "platform/program_folder.h"
#include "platform/temporary_files.h"
#include "platform/utf16.h"

#include <cerrno>
#include <cstddef>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& lowerSuffix)
{
    if (text.size() < lowerSuffix.size())
        return false;
    const std::size_t start = text.size() - lowerSuffix.size();
    for (std::size_t i = 0; i < lowerSuffix.size(); ++i)
        if (Lower(text[start + i]) != lowerSuffix[i])
            return false;
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and says whether the close succeeded (a late write error shows here).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

constexpr char kTemporaryMark[] = ".part-";
constexpr std::size_t kTemporarySuffixLength = 6;  // what mkstemp puts for "XXXXXX"

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Copies everything from `from` to `to`, at most `limit` bytes; false with
// errno set on a failure (EFBIG when there was more). readFailed tells which
// side failed.
bool CopyAll(int from, int to, long long limit, bool& readFailed)
{
    char buffer[64 * 1024];
    long long total = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            readFailed = true;
            return false;
        }
        if (got == 0)
            return true;
        total += got;
        if (total > limit) {
            // A file that grew past the limit while it was copied.
            errno = EFBIG;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            done += n;
        }
    }
}

// Makes and locks the temporary file for photo (a Linux path in folder). The
// lock is taken at once; should another copy have taken the file for a
// leftover and removed it between the two steps, the name no longer leads to
// this file and another name is made. -1 with errno set on a failure.
int MakeLockedTemporary(const std::string& folder, const std::string& photo, std::string& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "." + photo.substr(folder.size()) + kTemporaryMark + "XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (platform::LockTemporary(fd, temp))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

PhotoCopyResult Fail(PhotoCopyFault fault, int error) { return {fault, error}; }

}  // namespace

std::string PickedPhotoExtension(const std::string& fileName)
{
    // The longest first, so "x.jpeg" is never taken for something shorter.
    for (const char* ext : {".jpeg", ".jpg", ".bmp", ".gif", ".png"}) {
        const std::string suffix(ext);
        // A bare ".jpg" is a hidden file's name, not a picture with a name.
        const std::size_t slash = fileName.find_last_of('/');
        const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
        if (name.size() > suffix.size() && EndsWithIgnoringCase(name, suffix))
            return suffix;
    }
    return {};
}

bool IsPhotoCopyTemporaryName(const std::string& name)
{
    const std::string mark(kTemporaryMark);
    if (name.size() < 1 + mark.size() + kTemporarySuffixLength || name.front() != '.')
        return false;
    const std::size_t markAt = name.size() - kTemporarySuffixLength - mark.size();
    if (name.compare(markAt, mark.size(), mark) != 0)
        return false;
    for (std::size_t i = markAt + mark.size(); i < name.size(); ++i)
        if (!IsAlnum(name[i]))
            return false;
    // What sits between the dot and the mark is a photo's file name.
    const std::string photo = name.substr(1, markAt - 1);
    for (const char* ext : PhotoExtensions) {
        const std::string suffix(ext);
        if (photo.size() > suffix.size() && photo.compare(photo.size() - suffix.size(), suffix.size(), suffix) == 0)
            return photo.find('/') == std::string::npos;
    }
    return false;
}

PhotoCopyResult CopyPhotoFile(const std::string& source, const std::string& destination)
{
    if (!IsPhotoPath(destination))
        return Fail(PhotoCopyFault::CannotWrite, EINVAL);

    // Non-blocking, so a FIFO picked by mistake cannot hang the window; only a
    // plain file is copied.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        return Fail(PhotoCopyFault::CannotRead, errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return Fail(PhotoCopyFault::CannotRead, errno);
    if (!S_ISREG(st.st_mode))
        return Fail(PhotoCopyFault::CannotRead, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (st.st_size > kMaxPhotoBytes)
        return Fail(PhotoCopyFault::TooLarge, EFBIG);

    const std::string photo = platform::ToLinuxPath(destination);
    const std::string folder = platform::ToLinuxPath(PhotoFolder());
    if (!platform::MakeFolder(folder))
        return Fail(PhotoCopyFault::CannotWrite, errno);

    platform::RemoveUnlockedLeftovers(folder, [](const char* name) { return IsPhotoCopyTemporaryName(name); });

    // Locked from its creation until it is renamed and closed, so that a copy
    // in another process never takes it for a leftover.
    std::string temp;
    Fd out(MakeLockedTemporary(folder, photo, temp));
    if (out.get() < 0)
        return Fail(PhotoCopyFault::CannotWrite, errno);

    platform::GiveToFolderOwner(out.get(), folder);
    bool readFailed = false;
    bool ok = ::fchmod(out.get(), 0644) == 0 && CopyAll(in.get(), out.get(), kMaxPhotoBytes, readFailed)
              && ::fsync(out.get()) == 0;
    int error = ok ? 0 : errno;
    if (ok && ::rename(temp.c_str(), photo.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Removed while still locked, so no other copy can take the name meanwhile.
        ::unlink(temp.c_str());
        out.Close();
        if (error == EFBIG)
            return Fail(PhotoCopyFault::TooLarge, error);
        return Fail(readFailed ? PhotoCopyFault::CannotRead : PhotoCopyFault::CannotWrite, error);
    }
    // Closed only now: the lock covered the temporary name until it was gone.
    // A failing close after fsync loses nothing that was written.
    out.Close();
    // The new name on disk too, so a power cut leaves the old photo or the new one.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

int RemoveOtherPhotos(const std::string& base, const std::string& keep)
{
    if (base.empty())
        return 0;
    int first = 0;
    for (const char* ext : PhotoExtensions) {
        const std::string path = base + ext;
        if (path == keep || !PhotoFileExists(path))
            continue;
        if (!DeleteFileW(platform::Widen(path)) && first == 0)
            first = static_cast<int>(GetLastError());
    }
    return first;
}
