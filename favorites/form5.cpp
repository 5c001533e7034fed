#include "favorites/form5.h"

#include "favorites/camera_capture.h"
#include "favorites/camera_binding.h"
#include "favorites/favorites_store.h"
#include "favorites/form4.h"
#include "platform/lcl/layout.h"
#include "favorites/photo_copy.h"
#include "favorites/photo_files.h"
#include "favorites/photo_picker.h"
#include "core/ini_file.h"
#include "core/text_helpers.h"
#include "platform/camera_api.h"
#include "platform/dynlib.h"
#include "platform/file_service.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"
#include "platform/lcl/window_switching.h"
#include "platform/message_box.h"
#include "platform/version.h"
#include "screen/form1.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QStandardPaths>

#include <string>

TForm5* Form5 = nullptr;

namespace {

TPictureButton* MakeButton(QWidget* parent, const char* name, int left, const QImage& picture)
{
    auto* button = new TPictureButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 64, 102, 50);
    button->SetPicture(picture);
    return button;
}

std::string NameFaultMessage(FavoriteNameFault fault, bool english)
{
    switch (fault) {
    case FavoriteNameFault::Empty:
        return english ? "Type a name for the favorite" : "Scrivi un nome per il preferito";
    case FavoriteNameFault::HasEquals:
        return english ? "The name may not contain \"=\"" : "Il nome non puo' contenere \"=\"";
    case FavoriteNameFault::HasLineBreak:
        return english ? "The name may not contain a line break" : "Il nome non puo' contenere un a capo";
    case FavoriteNameFault::StartsWithSemicolon:
        return english ? "The name may not start with \";\"" : "Il nome non puo' iniziare con \";\"";
    case FavoriteNameFault::StartsWithBracket:
        return english ? "The name may not start with \"[\"" : "Il nome non puo' iniziare con \"[\"";
    case FavoriteNameFault::Taken:
        return english ? "A favorite with this name already exists" : "Esiste gia' un preferito con questo nome";
    case FavoriteNameFault::None:
        break;
    }
    return {};
}

std::string PhotoSavedMessage(bool english) { return english ? "Photo saved" : "Foto salvata"; }

// Two messages, one below the other, the first kept readable.
std::string Below(const std::string& first, const std::string& second)
{
    return second.empty() ? first : first + "\n" + second;
}

std::string NotSavedMessage(bool english)
{
    return english ? "The favorite could not be saved" : "Impossibile salvare il preferito";
}

// The picture files a photo can be made from; a name's extension may be in
// either letter case (file systems here tell them apart).
QString PictureFilter(bool english)
{
    QString patterns;
    for (const char* ext : PhotoExtensions)
        patterns += QStringLiteral("*") + QString::fromLatin1(ext) + QStringLiteral(" ");
    for (const char* ext : PhotoExtensions)
        patterns += QStringLiteral("*") + QString::fromLatin1(ext).toUpper() + QStringLiteral(" ");
    return (english ? QStringLiteral("Pictures (") : QStringLiteral("Immagini (")) + patterns.trimmed() +
           QStringLiteral(")");
}

}  // namespace

TForm5::TForm5(QWidget* parent) : QMainWindow(parent, layout::kSecondaryWindowFlags)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("saving favorite"));

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    MenuItem1 = MainMenu1->addAction(QStringLiteral("Back"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    layout::SetBackground(client, layout::kWhite);
    // The window's font is white; the labels and the shape set their own.
    layout::SetTextColour(client, layout::kWhite);
    setCentralWidget(client);

    Label1 = layout::Label(client, "Label1", 2, 0, 236, 40, layout::Font("Verdana", 13, true), layout::kNavy,
                           Qt::AlignLeft | Qt::AlignTop, true);

    Shape1 = new TShape(client, TShape::Kind::Rectangle, layout::kWhite);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(2, 42, 236, 22);

    Edit1 = new QLineEdit(client);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(3, 44, 233, 18);
    Edit1->setFrame(false);
    QPalette editPalette = Edit1->palette();
    editPalette.setColor(QPalette::Base, layout::kSkyBlue);
    editPalette.setColor(QPalette::Text, layout::kWhite);
    Edit1->setPalette(editPalette);

    Image1 = MakeButton(client, "Image1", 8, RecButtonPicture());
    Image2 = MakeButton(client, "Image2", 128, PhotoButtonPicture());

    Label2 = layout::Label(client, "Label2", 2, 115, 236, 75, layout::Font("Verdana", 12), layout::kRed,
                           Qt::AlignLeft | Qt::AlignTop, true);

    resize(ClientWidth, MainMenu1->sizeHint().height() + ClientHeight);
    // The name field is the active control whenever the window is.
    setFocusProxy(Edit1);
    Edit1->setFocus();

    connect(MenuItem1, &QAction::triggered, this, lcl::Handler([this] { MenuItem1Click(MenuItem1); }));
    Image1->OnClick = [this](QObject* sender) { lcl::Guarded([&] { Image1Click(sender); }); };
    Image2->OnClick = [this](QObject* sender) { lcl::Guarded([&] { Image2Click(sender); }); };
}

void TForm5::Say(const std::string& message)
{
    Label2->setText(QString::fromStdString(message));
}

void TForm5::Image1Click(QObject*)
{
    double latitude = 0;
    double longitude = 0;
    if (const std::string fault = Form1->TargetFieldsFault(latitude, longitude); !fault.empty()) {
        Say(fault);
        return;
    }
    const bool english = Form1->English();
    const std::string name = Trim(Edit1->text().toStdString());
    // The rules a name breaks on its own are told without reading the file.
    if (const FavoriteNameFault fault = FavoriteNameProblem(name, StringArray{}); fault != FavoriteNameFault::None) {
        Say(NameFaultMessage(fault, english));
        return;
    }

    // The texts as the fields hold them (trimmed by the store), so the
    // favourite has the same photo keys as the target.
    const NewFavorite favorite{name, Form1->long_input->text().toStdString(), Form1->lat_input->text().toStdString()};
    AddOutcome outcome;
    try {
        outcome = AddFavorites(SettingsFileName(), {favorite}).at(0);
    } catch (const EIniFileError& error) {
        Say(NotSavedMessage(english) + ": " + error.what());
        return;
    }
    if (!outcome.added) {
        Say(outcome.nameFault != FavoriteNameFault::None ? NameFaultMessage(outcome.nameFault, english)
                                                          : NotSavedMessage(english));
        return;
    }
    Say((english ? "Favorite saved: " : "Preferito salvato: ") + name);
    if (Form4 != nullptr)
        Form4->LoadFavorites();
}

void TForm5::Image2Click(QObject*)
{
    // No photo name is ever made from a field that START would refuse.
    double latitude = 0;
    double longitude = 0;
    const std::string fault = Form1->TargetFieldsFault(latitude, longitude);
    if (!fault.empty()) {
        Label2->setText(QString::fromStdString(fault));
        return;
    }
    Label2->clear();
    const std::string base =
        PhotoBaseName(Form1->lat_input->text().toStdString(), Form1->long_input->text().toStdString());

    if (OsVersionAtLeast5() && fnCameraCapture != nullptr) {
        if (Form1->PhotoExists("jpg")) {
            const int answer = MessageBoxW(this,
                                           Form1->English() ? u"Photo already exists. Overwrite??"
                                                            : u"Foto già esistente. Sovrascrivo??",
                                           u"Attention", MB_YESNO);
            if (answer != IDYES)
                return;
        }
        bool picked = false;
        if (!base.empty()) {
            if (const auto failure = CapturePhoto(latitude, longitude, base + ".jpg", Form1->English())) {
                // The camera's failure stays said while the user may bring a
                // picture instead, and after; the ".jpg" was already agreed to
                // be replaced.
                Say(*failure);
                const PickOutcome outcome = PickPhoto(base, base + ".jpg");
                picked = outcome.stored;
                Say(Below(*failure, outcome.message));
            } else {
                Say(PhotoSavedMessage(Form1->English()));
            }
        }
        // The camera writes a ".jpg" only: the button follows that file alone,
        // unless the user brought a picture of another kind instead.
        Form1->Image2->setVisible(Form1->PhotoExists(picked ? "*" : "jpg"));
        return;
    }
    // Without a camera the user brings a picture of their own; the button then
    // shows for a photo under any of the extensions.
    if (!base.empty())
        Say(PickPhoto(base, {}).message);
    Form1->RefreshPhotoButton();
}

TForm5::PickOutcome TForm5::PickPhoto(const std::string& base, const std::string& confirmed)
{
    const bool english = Form1->English();
    const PhotoPickRequest request{english ? QStringLiteral("Choose a photo") : QStringLiteral("Scegli una foto"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   PictureFilter(english)};
    const QString chosen = PickPhotoFile(this, request);
    if (chosen.isEmpty())
        return {};
    const std::string source = QFile::encodeName(chosen).toStdString();
    const std::string extension = PickedPhotoExtension(source);
    if (extension.empty()) {
        return {false, english ? "Not a picture: choose a .jpg, .jpeg, .bmp, .gif or .png file"
                               : "Non e' un'immagine: scegli un file .jpg, .jpeg, .bmp, .gif o .png"};
    }
    const std::string photo = base + extension;
    // Any photo of the target counts, whatever its kind: the program shows one
    // of them (a ".jpg" before the others in its window, the last kind in the
    // hand-over), so a new one stored beside an old one might never be seen.
    bool replaces = false;
    for (const char* ext : PhotoExtensions)
        replaces = replaces || (base + ext != confirmed && PhotoFileExists(base + ext));
    if (replaces) {
        const int answer = MessageBoxW(this,
                                       english ? u"Photo already exists. Overwrite??"
                                               : u"Foto già esistente. Sovrascrivo??",
                                       u"Attention", MB_YESNO);
        if (answer != IDYES)
            return {};
    }
    // The new photo is stored whole before any old one goes: a failure on the
    // way leaves the old photos as they were.
    switch (CopyPhotoFile(source, photo).fault) {
    case PhotoCopyFault::None:
        break;
    case PhotoCopyFault::CannotRead:
        return {false, english ? "The picture could not be read" : "Impossibile leggere l'immagine"};
    case PhotoCopyFault::TooLarge:
    {
        const std::string limit = std::to_string(kMaxPhotoBytes / (1024 * 1024)) + " MB)";
        return {false, (english ? "The picture is too large (over " : "Immagine troppo grande (oltre ") + limit};
    }
    case PhotoCopyFault::CannotWrite:
        return {false, CameraFailureMessage(CameraWriteFailed, english)};
    }
    if (const int error = RemoveOtherPhotos(base, photo); error != 0) {
        return {true, (english ? "Photo saved, but an earlier photo could not be erased: "
                               : "Foto salvata, ma una foto precedente non si e' potuta eliminare: ")
                          + platform::SysErrorMessage(error)};
    }
    return {true, PhotoSavedMessage(english)};
}

void TForm5::MenuItem1Click(QObject*)
{
    BackToMainWindow(this, Form1);
}
