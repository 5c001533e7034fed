// Our bitmap handle: what the image loader module hands to a picture control.
//
// An HBITMAP points to one block allocated with malloc: a small header (width,
// height) followed at once by width * height 32-bit pixels, 0xAARRGGBB, rows
// from top to bottom with no padding. Whoever receives a handle owns it and
// releases it with DeleteObject; a null handle stands for "no picture".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform {

struct BitmapRecord {
    std::int32_t width;
    std::int32_t height;
    // width * height pixels follow the record in the same block.
};

}  // namespace platform

using HBITMAP = platform::BitmapRecord*;

namespace platform {

// A new bitmap with its pixels uninitialised, or null when the size is not
// positive or the block cannot be allocated.
inline HBITMAP NewBitmap(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t maxPixels = (std::numeric_limits<std::size_t>::max() - sizeof(BitmapRecord)) / sizeof(std::uint32_t);
    if (pixels / static_cast<std::size_t>(width) != static_cast<std::size_t>(height) || pixels > maxPixels)
        return nullptr;
    void* block = std::malloc(sizeof(BitmapRecord) + pixels * sizeof(std::uint32_t));
    if (block == nullptr)
        return nullptr;
    HBITMAP bitmap = static_cast<HBITMAP>(block);
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

}  // namespace platform

inline int BitmapWidth(HBITMAP bitmap) { return bitmap ? bitmap->width : 0; }
inline int BitmapHeight(HBITMAP bitmap) { return bitmap ? bitmap->height : 0; }

// The first pixel of the top row; null for a null handle.
inline std::uint32_t* BitmapPixels(HBITMAP bitmap)
{
    return bitmap ? reinterpret_cast<std::uint32_t*>(bitmap + 1) : nullptr;
}

// Releases a bitmap; true when there was one to release.
inline bool DeleteObject(HBITMAP bitmap)
{
    if (bitmap == nullptr)
        return false;
    std::free(bitmap);
    return true;
}
