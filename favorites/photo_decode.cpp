#include "favorites/photo_decode.h"

#include "favorites/image_loader_binding.h"
#include "platform/dynlib.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// The wait cursor for the guard's lifetime; the cursor shown before comes back
// when it ends, however the scope is left.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

HBITMAP DecodePhotoForDisplay(const std::string& path)
{
    const std::u16string widePath = platform::Widen(path);
    const WaitCursor wait;
    return SHLoadImageFile(widePath.c_str());
}
