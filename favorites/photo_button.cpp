// The main window's PHOTO button: the target's ".jpg" in the photo window where
// the device decodes photos itself, otherwise the photo handed to the user's
// own program.

#include "screen/form1.h"

#include "favorites/form6.h"
#include "favorites/image_loader_binding.h"
#include "favorites/photo_decode.h"
#include "favorites/photo_files.h"
#include "platform/dynlib.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/window_switching.h"
#include "platform/version.h"

#include <QLineEdit>

#include <string>

void TForm1::Image2Click(QObject*)
{
    if (!OsVersionAtLeast5() || SHLoadImageFile == nullptr) {
        LaunchPhoto();
        return;
    }
    const std::string jpg = PhotoBaseName(lat_input->text().toStdString(), long_input->text().toStdString()) + ".jpg";
    if (PhotoFileExists(jpg)) {
        Form6->Image1->ClearPicture();
        // A photo that does not decode leaves the view empty; "Edit" can still
        // hand it to the user's own program.
        Form6->Image1->SetBitmap(DecodePhotoForDisplay(jpg));
        Form6->PhotoFile = jpg;
        OpenOverMainWindow(Form6, this);
        return;
    }
    if (PhotoExists("*")) {
        LaunchPhoto();
        return;
    }
    mostraalert(English() ? "Photo missing!" : "Foto non trovata!");
    Image2->hide();
}
