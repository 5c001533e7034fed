#include "favorites/form5.h"

#include "favorites/camera_capture.h"
#include "favorites/camera_binding.h"
#include "favorites/layout.h"
#include "favorites/photo_files.h"
#include "platform/dynlib.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"
#include "platform/lcl/window_switching.h"
#include "platform/message_box.h"
#include "platform/version.h"
#include "screen/form1.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>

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
    Image2->OnClick = [this](QObject* sender) { lcl::Guarded([&] { Image2Click(sender); }); };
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

    if (OsVersionAtLeast5() && fnCameraCapture != nullptr) {
        if (Form1->PhotoExists("jpg")) {
            const int answer = MessageBoxW(this,
                                           Form1->English() ? u"Photo already exists. Overwrite??"
                                                            : u"Foto già esistente. Sovrascrivo??",
                                           u"Attention", MB_YESNO);
            if (answer != IDYES)
                return;
        }
        const std::string base = PhotoBaseName(Form1->lat_input->text().toStdString(),
                                               Form1->long_input->text().toStdString());
        if (!base.empty()) {
            const auto failure = CapturePhoto(latitude, longitude, base + ".jpg", Form1->English());
            if (failure)
                Label2->setText(QString::fromStdString(*failure));
        }
        // The camera writes a ".jpg" only: the button follows that file alone.
        Form1->Image2->setVisible(Form1->PhotoExists("jpg"));
        return;
    }
    // Without a camera the user brings a picture of their own; the button then
    // shows for a photo under any of the extensions.
    Form1->RefreshPhotoButton();
}

void TForm5::MenuItem1Click(QObject*)
{
    BackToMainWindow(this, Form1);
}
