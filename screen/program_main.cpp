#include "screen/program_main.h"

#include "favorites/camera_binding.h"
#include "favorites/form4.h"
#include "favorites/form5.h"
#include "favorites/form6.h"
#include "favorites/image_loader_binding.h"
#include "gps/synchronize.h"
#include "platform/dynlib.h"
#include "platform/lcl/error_box.h"
#include "platform/single_instance.h"
#include "screen/about_form.h"
#include "screen/form1.h"
#include "screen/pictures.h"
#include "core/ini_file.h"
#include "core/text_helpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>

#include <exception>

TApplication Application;
TForm2* Form2 = nullptr;

namespace {

// The caption by which a later start finds the running program.
constexpr char kMainCaption[] = "Quellmark 1.8";

// Closing the main window from its title bar ends the program, as closing an
// application's main form does on the handheld.
class MainFormCloseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched == Form1)
            Application.Terminate();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void RestoreMainWindow()
{
    if (!Form1)
        return;
    Form1->setWindowState(Form1->windowState() & ~Qt::WindowMinimized);
    Form1->show();
    Form1->raise();
    Form1->activateWindow();
}

void TApplication::SetTitle(const std::string& title)
{
    // The application name, not the display name: Qt would append a display
    // name to every window caption, and the main caption must stay exact.
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

std::string TApplication::Title() const
{
    return QCoreApplication::applicationName().toStdString();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::Run()
{
    if (!terminated_)
        QCoreApplication::exec();
}

void InitializeUnits()
{
    ImageLoaderBinding_Init();
    CameraBinding_Init();
    RegisterPictures();
    LoadNumberFormat();
}

void AppIdle(QObject*, bool&)
{
    CheckSynchronize();
}

void CreateWindows()
{
    Form1 = new TForm1();
    lcl::Guarded([] { Form1->FormCreate(Form1); });

    Form2 = new TForm2();
    // The favourites window fills its list as it is made. A settings file that
    // cannot be read has been reported by the main window already: once is enough.
    Form4 = new TForm4();
    try {
        Form4->FormCreate(Form4);
    } catch (const EIniFileError&) {
        ReportSettingsFileError(std::current_exception());
    } catch (...) {
        lcl::HandleException(std::current_exception());
    }

    Form1->setWindowTitle(QString::fromLatin1(kMainCaption));
    Form2->PrefixText(AboutVersionLine);

    Form5 = new TForm5();
    Form6 = new TForm6();
}

void DestroyWindows()
{
    delete Form6;
    Form6 = nullptr;
    delete Form5;
    Form5 = nullptr;
    delete Form4;
    Form4 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

namespace {

// The main block from the single-instance check to the end of the program.
int RunProgram()
{
    platform::SingleInstance instance(QString::fromLatin1(kMainCaption));
    if (instance.ActivateRunning()) {
        // Another copy has its window up: it comes to the front, this one ends
        // without touching the settings.
        RunExitProcs();
        return 0;
    }

    Application.SetTitle("Quellmark");
    lcl::SetTerminateHandler([] { Application.Terminate(); });

    CreateWindows();
    MainFormCloseFilter closeFilter;
    Form1->installEventFilter(&closeFilter);
    instance.Listen([] { lcl::Guarded(RestoreMainWindow); });

    Form1->show();
    Application.Run();

    // The windows go in the reverse order of their making; the main window's
    // destruction saves the target and the port and closes the source. Only
    // then are the libraries loaded at run time released.
    DestroyWindows();
    RunExitProcs();
    return 0;
}

}  // namespace

int ProgramMain(int argc, char** argv)
{
    InitializeUnits();

    // Qt reads options such as -platform from the command line; the program
    // reads none, so Qt is given the program's name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();

    try {
        return RunProgram();
    } catch (...) {
        // A window that could not be made: say why instead of vanishing.
        const std::string message = lcl::ErrorMessage(std::current_exception());
        try {
            lcl::CurrentErrorBox().Show(nullptr, message);
        } catch (...) {
        }
        return 1;
    }
}
