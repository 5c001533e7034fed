/*
 * Keeps one process-wide picker that PickPhotoFile prefers over the Qt dialog when set;
 * ScopedPhotoPicker swaps it in and restores the previous one, so nested scopes unwind in order.
 */
#include "favorites/photo_picker.h"

#include <QFileDialog>

#include <utility>

namespace {

PhotoPicker& CurrentPicker()
{
    static PhotoPicker picker;
    return picker;
}

}  // namespace

QString PickPhotoFile(QWidget* owner, const PhotoPickRequest& request)
{
    if (const PhotoPicker& picker = CurrentPicker())
        return picker(owner, request);
    return QFileDialog::getOpenFileName(owner, request.caption, request.folder, request.filter);
}

ScopedPhotoPicker::ScopedPhotoPicker(PhotoPicker picker) : previous_(std::exchange(CurrentPicker(), std::move(picker)))
{
}

ScopedPhotoPicker::~ScopedPhotoPicker() { CurrentPicker() = std::move(previous_); }
