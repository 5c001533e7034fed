// aygshell.so: the shell's image-file loader. SHLoadImageFile decodes a JPEG
// file into one of our bitmaps (platform/bitmap.h) with libjpeg-turbo; the
// caller owns the result. Anything that is not a whole, sound JPEG of a sane
// size gives null.
#include "platform/bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Larger than any photo a handheld takes, small enough to allocate safely.
constexpr long long kMaxFileBytes = 64LL * 1024 * 1024;
constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// The program's UTF-16 path with its "\" separators, as a Linux path in UTF-8.
std::string LinuxPath(const char16_t* path)
{
    std::string out;
    for (std::size_t i = 0; path[i] != 0; ++i) {
        char32_t cp = path[i];
        if (cp >= 0xD800 && cp < 0xDC00 && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        if (cp == u'\\')
            cp = u'/';
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& data)
{
    // Non-blocking so that a pipe or device under a photo name cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFileBytes;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// 0xAARRGGBB as a 32-bit value in memory, whatever the byte order.
constexpr int kPixelFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

HBITMAP Decode(const std::vector<unsigned char>& data)
{
    tjhandle decoder = tjInitDecompress();
    if (decoder == nullptr)
        return nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder, data.data(), static_cast<unsigned long>(data.size()), &width, &height,
                            &subsampling, &colorspace) == 0
        && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide
        && static_cast<long long>(width) * height <= kMaxPixels) {
        bitmap = platform::NewBitmap(width, height);
        // A warning means damaged data (a cut-off file, a broken stream): no picture.
        if (bitmap != nullptr
            && tjDecompress2(decoder, data.data(), static_cast<unsigned long>(data.size()),
                             reinterpret_cast<unsigned char*>(BitmapPixels(bitmap)), width, width * 4, height,
                             kPixelFormat, TJFLAG_STOPONWARNING) != 0) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    tjDestroy(decoder);
    return bitmap;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HBITMAP SHLoadImageFile(const char16_t* path)
{
    if (path == nullptr || path[0] == 0)
        return nullptr;
    std::vector<unsigned char> data;
    if (!ReadFile(LinuxPath(path), data))
        return nullptr;
    return Decode(data);
}
