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
    try {
        // The file closes at the end of this block, also when a step fails.
        const TIniFile ini(SettingsFileName());
        comport->setText(QString::number(ini.ReadInteger("settaggi", "comport", 7)));
        comportopt->setChecked(ini.ReadBool("settaggi", "comportopt", false));
        MenuItem17->setChecked(ini.ReadBool("settaggi", "english", false));
        SetLanguageTexts();
        LoadTargetFromSettings();
        RefreshPhotoButton();
    } catch (const EIniFileError&) {
        // A settings file that exists but cannot be read (a folder of that
        // name, no permission) is reported; the window then starts as on a
        // first start, and the rest of the start-up goes on.
        ReportSettingsFileError(std::current_exception());
        comport->setText(QStringLiteral("7"));
        comportopt->setChecked(false);
        MenuItem17->setChecked(false);
        SetLanguageTexts();
        lat_input->setText(QStringLiteral("0"));
        long_input->setText(QStringLiteral("0"));
        RefreshPhotoButton();
    }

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
    try {
        // Everything saved at exit goes in one rewrite, so a failing write
        // leaves the stored target whole.
        std::vector<TIniFile::Value> values;
        SaveCoordinate(values, "latitude", lat_input);
        SaveCoordinate(values, "longitude", long_input);
        const std::string port = comport->text().toStdString();
        if (!port.empty() && IsNonNegativeInt(port))
            values.push_back({"settaggi", "comport", std::to_string(std::stoll(port))});
        TIniFile(SettingsFileName()).WriteStrings(values);
    } catch (const EIniFileError&) {
        // A settings file that cannot be read or written is reported (once: an
        // unreadable file was reported at start-up already); the source is
        // closed all the same.
        ReportSettingsFileError(std::current_exception());
    } catch (...) {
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
