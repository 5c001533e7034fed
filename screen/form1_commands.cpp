// The main window's creation and destruction handlers, the exit commands, the
// About command, the picture buttons' press and release, and the alert.

#include "screen/form1.h"

#include "favorites/form4.h"
#include "favorites/image_loader_binding.h"
#include "gps/gps_api.h"
#include "gps/position_source.h"
#include "core/ini_file.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/window_switching.h"
#include "screen/about_form.h"
#include "screen/alert.h"
#include "screen/program_main.h"
#include "core/shared_state.h"
#include "core/text_helpers.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// Adds the field's number under key in "positions"; a text that is not a
// number adds nothing and the stored value stays.
void SaveCoordinate(std::vector<TIniFile::Value>& values, const char* key, const QLineEdit* field)
{
    double value = 0;
    try {
        value = ParseFloat(field->text().toStdString());
    } catch (const EConvertError&) {
        return;
    }
    values.push_back({"positions", key, FloatToStr(value)});
}

}  // namespace

TForm1::~TForm1()
{
    lcl::Guarded([this] { FormDestroy(this); });
}

void TForm1::FormCreate(QObject*)
{
    // A settings file that exists but cannot be read (a folder of that name, no
    // permission) is reported once; the window then starts as on a first
    // start, and the rest of the start-up goes on.
    {
        const std::optional<TIniFile> ini = OpenSettingsFile();
        comport->setText(QString::number(ini ? ini->ReadInteger("settaggi", "comport", 7) : 7));
        comportopt->setChecked(ini && ini->ReadBool("settaggi", "comportopt", false));
        MenuItem17->setChecked(ini && ini->ReadBool("settaggi", "english", false));
    }
    SetLanguageTexts();
    LoadTargetFromSettings();
    RefreshPhotoButton();

    LoadPicture(Image1, "splash");

    // The reader thread's requests are served whenever the message loop is
    // about to wait, that is whenever the application becomes idle.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, lcl::Handler([] {
                    bool done = true;
                    AppIdle(QCoreApplication::instance(), done);
                }));
    }

    CurrentPicture = "splash";
    GettingPosition = false;
    Busy = false;
    RelBearing = 0;

    LoadPicture(help_bt, "guida");
    LoadPicture(close_bt, "close");
    LoadPicture(savepos_bt, "savepos");
    LoadPicture(start_bt, "start");
    LoadPicture(stop_bt, "stop");

    LoadGpsApi();

    // "Set ComPort" is offered only where driver mode is available; it never
    // changes its visibility afterwards.
    comportopt->setVisible(ImageLoaderLoaded);
    ChooseSource();
}

void TForm1::FormDestroy(QObject*)
{
    // A recording under way ends here: the fields hold the target again, not
    // a position that came in while the fix settled.
    RestoreTargetFields();
    try {
        // Everything saved at exit goes in one rewrite, so a failing write
        // leaves the stored target whole. A file that cannot be read is never
        // written over (and was reported once already).
        std::vector<TIniFile::Value> values;
        SaveCoordinate(values, "latitude", lat_input);
        SaveCoordinate(values, "longitude", long_input);
        if (const std::string port = ComPortNumber(); !port.empty())
            values.push_back({"settaggi", "comport", port});
        if (std::optional<TIniFile> ini = OpenSettingsFile())
            ini->WriteStrings(values);
    } catch (...) {
        // A write that fails is reported; the source is closed all the same.
        lcl::HandleException(std::current_exception());
    }
    ShutdownGps(SourceHost());
}

void TForm1::close_btClick(QObject*)
{
    Timer1->stop();
    GpsRunning = false;  // the reader leaves its loop when it next looks
    Application.ProcessMessages();
    Application.Terminate();
}

void TForm1::MenuItem2Click(QObject* sender)
{
    close_btClick(sender);
}

void TForm1::help_btClick(QObject*)
{
    MenuItem6Click(Form1);
}

void TForm1::MenuItem6Click(QObject*)
{
    // Nothing that goes wrong while the About window opens is worth a message.
    try {
        if (!Form2)
            return;
        if (English())
            Form2->ShowEnglishPart();
        OpenOverMainWindow(Form2, this);
    } catch (...) {
    }
}

void TForm1::MenuItem11Click(QObject*)
{
    // The list is not reloaded: it is loaded at start-up and after a delete.
    Form4->Image1->ClearPicture();
    Form4->Image2->hide();
    Form4->SetItemIndex(-1);
    OpenOverMainWindow(Form4, this);
}

void TForm1::excomportoptClick(QObject*) {}

void TForm1::help_btMouseDown(QObject*)
{
    LoadPicture(help_bt, "guida_d");
    Application.ProcessMessages();
}

void TForm1::help_btMouseUp(QObject*)
{
    LoadPicture(help_bt, "guida");
    Application.ProcessMessages();
}

void TForm1::close_btMouseDown(QObject*)
{
    LoadPicture(close_bt, "close_d");
    Application.ProcessMessages();
}

void TForm1::close_btMouseUp(QObject*)
{
    LoadPicture(close_bt, "close");
    Application.ProcessMessages();
}

void TForm1::savepos_btMouseDown(QObject*)
{
    LoadPicture(savepos_bt, "savepos_d");
    Application.ProcessMessages();
}

void TForm1::savepos_btMouseUp(QObject*)
{
    LoadPicture(savepos_bt, "savepos");
    Application.ProcessMessages();
}

// START and STOP repaint at the next turn of the message loop.
void TForm1::start_btMouseDown(QObject*)
{
    LoadPicture(start_bt, "start_d");
}

void TForm1::start_btMouseUp(QObject*)
{
    LoadPicture(start_bt, "start");
}

void TForm1::stop_btMouseDown(QObject*)
{
    LoadPicture(stop_bt, "stop_d");
}

void TForm1::stop_btMouseUp(QObject*)
{
    LoadPicture(stop_bt, "stop");
}

void TForm1::mostraalert(const std::string& text)
{
    alert_->Show(text);
}
