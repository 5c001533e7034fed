#include "favorites/form6.h"

#include "platform/lcl/layout.h"
#include "favorites/photo_files.h"
#include "platform/dynlib.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/window_switching.h"
#include "platform/message_box.h"
#include "platform/posted_answer.h"
#include "screen/form1.h"

#include <QAction>
#include <QMenuBar>
#include <QPointer>

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : QMainWindow(parent, layout::kSecondaryWindowFlags)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Target Photo"));

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    MenuItem1 = MainMenu1->addAction(QStringLiteral("Edit"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = MainMenu1->addAction(QStringLiteral("Back"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    layout::SetBackground(client, layout::kSilver);
    setCentralWidget(client);

    Image1 = new TImage(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 0, 238, 190);
    Image1->SetCenter(true);
    Image1->SetProportional(true);
    Image1->SetStretch(true);

    resize(ClientWidth, MainMenu1->sizeHint().height() + ClientHeight);

    connect(MenuItem1, &QAction::triggered, this, lcl::Handler([this] { MenuItem1Click(MenuItem1); }));
    connect(MenuItem2, &QAction::triggered, this, lcl::Handler([this] { MenuItem2Click(MenuItem2); }));
}

void TForm6::MenuItem1Click(QObject*)
{
    // Empty, erased meanwhile, or a folder: nothing to hand over.
    if (!PhotoFileExists(PhotoFile))
        return;
    // Said here, in front of the user: the main window's alert panel lies
    // behind this window. xdg-open may fail after it started (nothing can open
    // the file); its end is awaited off this thread and said here later.
    QPointer<TForm6> self(this);
    auto ended = platform::AnswerOnThisThread([self](bool ok) {
        if (!ok && self)
            MessageBoxW(self, u"Problem launching file", u"Target Photo", MB_OK);
    });
    if (!LaunchPhotoFile(this, PhotoFile, ended))
        MessageBoxW(this, u"Problem launching file", u"Target Photo", MB_OK);
}

void TForm6::MenuItem2Click(QObject*)
{
    BackToMainWindow(this, Form1);
}
