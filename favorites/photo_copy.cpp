#include "favorites/photo_copy.h"

#include "favorites/photo_files.h"
#include "platform/program_folder.h"

#include <cerrno>
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Copies everything from `from` to `to`; false with errno set on a failure.
// readFailed tells which side failed.
bool CopyAll(int from, int to, bool& readFailed)
{
    char buffer[64 * 1024];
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

    const std::string photo = platform::ToLinuxPath(destination);
    const std::string folder = platform::ToLinuxPath(PhotoFolder());
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail(PhotoCopyFault::CannotWrite, errno);

    std::string temp = folder + "." + photo.substr(folder.size()) + ".part-XXXXXX";
    Fd out(::mkstemp(temp.data()));
    if (out.get() < 0)
        return Fail(PhotoCopyFault::CannotWrite, errno);

    bool readFailed = false;
    bool ok = ::fchmod(out.get(), 0644) == 0 && CopyAll(in.get(), out.get(), readFailed) && ::fsync(out.get()) == 0;
    int error = ok ? 0 : errno;
    ok = out.Close() && ok;
    if (ok && ::rename(temp.c_str(), photo.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (error == 0)
            error = errno;
        ::unlink(temp.c_str());
        return Fail(readFailed ? PhotoCopyFault::CannotRead : PhotoCopyFault::CannotWrite, error);
    }
    // The new name on disk too, so a power cut leaves the old photo or the new one.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}
