// The target's photo as the main window sees it: the photo of the texts now in
// the two target fields, and the PHOTO button that shows when there is one.

#include "screen/form1.h"

#include "favorites/photo_files.h"
#include "platform/lcl/image_control.h"
#include "platform/posted_answer.h"

#include <QLineEdit>
#include <QPointer>

#include <string>

std::string TForm1::PhotoKey(const std::string& text) const
{
    return ::PhotoKey(text);
}

bool TForm1::PhotoExists(const std::string& extension) const
{
    return PhotoExistsFor(lat_input->text().toStdString(), long_input->text().toStdString(), extension);
}

void TForm1::LaunchPhoto()
{
    const std::string chosen = PhotoToLaunch(lat_input->text().toStdString(), long_input->text().toStdString());
    if (chosen.empty())
        return;
    // xdg-open may still fail after it started (nothing can open the file):
    // its end is awaited off this thread, and a failure is said here later.
    QPointer<TForm1> self(this);
    auto ended = platform::AnswerOnThisThread([self](bool ok) {
        if (!ok && self)
            self->mostraalert("Problem launching file");
    });
    if (!LaunchPhotoFile(this, chosen, ended))
        mostraalert("Problem launching file");
}

void TForm1::RefreshPhotoButton()
{
    Image2->setVisible(PhotoExists("*"));
}
