/*
 * Widens the program's path and decodes it; the wait cursor object lives until the decoded bitmap
 * is returned.
 */
#include "favorites/photo_decode.h"

#include "favorites/image_loader_binding.h"
#include "platform/lcl/wait_cursor.h"
#include "platform/utf16.h"

HBITMAP DecodePhotoForDisplay(const std::string& path)
{
    const std::u16string widePath = platform::Widen(path);
    const TWaitCursor wait;
    return SHLoadImageFile(widePath.c_str());
}
