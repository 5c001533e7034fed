// aygshell.so: the shell's image-file loader. SHLoadImageFile decodes a JPEG
// file into one of our bitmaps (platform/bitmap.h) with libjpeg-turbo; the
// caller owns the result. Anything that is not a whole, sound JPEG of a sane
// size gives null.
//
// The pictures are shown fitted into boxes at most 240 pixels wide (the photo
// window, the favourites preview), but the loader is not told the box. So a
// picture far larger than any box is decoded at a reduced scale, by the
// decoder's own scaling (which also skips most of the work): the smallest of
// libjpeg-turbo's factors that keeps the longer side at least 1024 pixels,
// more than four times the widest box, enough for a fitted picture even on a
// screen of four device pixels to the pixel. A picture whose longer side is
// 1024 pixels or less is decoded at its own size.
//
// A progressive JPEG is decoded in as many passes over the whole picture as it
// has scans. Encoders write a handful: cameras 1, libjpeg's progression 10
// (6 for grey), mozjpeg's 8 to 11, image editors 3 to 5, hand-made scan
// scripts seldom more than 20. A file of hundreds of sound scans is no photo but a way to hold the
// window for many seconds, so its scans are counted before anything is
// decoded, and a file of more than kMaxScans is refused like any other that
// cannot be loaded.
#include "modules/aygshell/jpeg_scans.h"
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
constexpr int kMinDecodedSide = 1024;
// Ten times an ordinary progressive JPEG's scans.
constexpr int kMaxScans = 100;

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

// The decoder's scaling factor for a picture of this size (see above).
tjscalingfactor ScaleFor(int width, int height)
{
    const int longer = width > height ? width : height;
    tjscalingfactor best{1, 1};
    if (longer <= kMinDecodedSide)
        return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    long long bestSide = longer;
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num <= 0 || f.denom <= 0 || f.num > f.denom)
            continue;  // only reductions
        const long long side = TJSCALED(longer, f);
        if (side >= kMinDecodedSide && side < bestSide) {
            best = f;
            bestSide = side;
        }
    }
    return best;
}

HBITMAP Decode(const std::vector<unsigned char>& data)
{
    if (jpeg_scans::Count(data.data(), data.size(), kMaxScans + 1) > kMaxScans)
        return nullptr;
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
        const tjscalingfactor scale = ScaleFor(width, height);
        const int scaledWidth = TJSCALED(width, scale);
        const int scaledHeight = TJSCALED(height, scale);
        bitmap = platform::NewBitmap(scaledWidth, scaledHeight);
        // The decoder takes the factor that gives this size. A warning means
        // damaged data (a cut-off file, a broken stream): no picture.
        if (bitmap != nullptr
            && tjDecompress2(decoder, data.data(), static_cast<unsigned long>(data.size()),
                             reinterpret_cast<unsigned char*>(BitmapPixels(bitmap)), scaledWidth, scaledWidth * 4,
                             scaledHeight, kPixelFormat, TJFLAG_STOPONWARNING) != 0) {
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
