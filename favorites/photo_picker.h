// Where the save-favourite window asks the user for a picture file of their
// own: a file dialog in the user's Pictures folder. Tests put their own picker
// in its place.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the window asks for: the dialog's caption, the folder it starts in and
// its filter (Qt's "Description (*.a *.b)" form).
struct PhotoPickRequest {
    QString caption;
    QString folder;
    QString filter;
};

// Returns the chosen file's path, or an empty text when the user cancels.
using PhotoPicker = std::function<QString(QWidget* owner, const PhotoPickRequest& request)>;

// The picker in use: the real file dialog unless a test has put another.
QString PickPhotoFile(QWidget* owner, const PhotoPickRequest& request);

// Puts a picker in place of the file dialog for the lifetime of the object.
class ScopedPhotoPicker {
public:
    explicit ScopedPhotoPicker(PhotoPicker picker);
    ~ScopedPhotoPicker();
    ScopedPhotoPicker(const ScopedPhotoPicker&) = delete;
    ScopedPhotoPicker& operator=(const ScopedPhotoPicker&) = delete;

private:
    PhotoPicker previous_;
};
