// The settings the main window keeps: the stored target, the language and the
// "Set ComPort" option with the choice between the GPS driver and the COM port.

#include "screen/form1.h"

#include "favorites/image_loader_binding.h"
#include "platform/dynlib.h"
#include "platform/lcl/error_box.h"
#include "core/ini_file.h"
#include "platform/message_box.h"
#include "core/shared_state.h"
#include "screen/sound_cue.h"
#include "core/text_helpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace {

// A command that would store a choice in a settings file that cannot be read.
const char* const kUnreadableLanguageEnglish = "settings.ini cannot be read: language not changed";
const char* const kUnreadableLanguageItalian = "settings.ini illeggibile: lingua non cambiata";
const char* const kUnreadableComPortEnglish = "settings.ini cannot be read: Set ComPort not changed";
const char* const kUnreadableComPortItalian = "settings.ini illeggibile: Set ComPort non cambiato";

std::string StoredCoordinate(const TIniFile& ini, const char* key)
{
    // Written under either decimal separator; shown under this device's.
    return FixDecimalSeparator(Trim(ini.ReadString("positions", key, "0")));
}

}  // namespace

std::string SettingsFileName()
{
    return ProgramFolder() + "settings.ini";
}

namespace {
bool settingsFileErrorReported = false;
}  // namespace

void ReportSettingsFileError(std::exception_ptr error)
{
    if (settingsFileErrorReported)
        return;
    settingsFileErrorReported = true;
    lcl::HandleException(error);
}

void ResetSettingsFileErrorReport()
{
    settingsFileErrorReported = false;
}

std::optional<TIniFile> OpenSettingsFile()
{
    // Making the object reads the file; only reading raises here.
    try {
        return TIniFile(SettingsFileName());
    } catch (const EIniFileError&) {
        ReportSettingsFileError(std::current_exception());
        return std::nullopt;
    }
}

bool TForm1::English() const
{
    return MenuItem17->isChecked();
}

void TForm1::LoadTargetFromSettings()
{
    // A file that cannot be read gives the first start's target.
    const std::optional<TIniFile> ini = OpenSettingsFile();
    lat_input->setText(QString::fromStdString(ini ? StoredCoordinate(*ini, "latitude") : "0"));
    long_input->setText(QString::fromStdString(ini ? StoredCoordinate(*ini, "longitude") : "0"));
}

void TForm1::SetLanguageTexts()
{
    if (English()) {
        Label3->setText(QStringLiteral("Distance mt"));
        Label7->setText(QStringLiteral("help"));
        Label9->setText(QStringLiteral("exit"));
        Label10->setText(QStringLiteral("Get pos"));
    } else {
        Label3->setText(QStringLiteral("Distanza mt"));
        Label7->setText(QStringLiteral("guida"));
        Label9->setText(QStringLiteral("esci"));
        Label10->setText(QStringLiteral("Get pos"));
    }
}

void TForm1::MenuItem17Click(QObject*)
{
    // The item has flipped its own check state already. When the choice cannot
    // be stored it flips back, so that the tick, the captions and the file
    // still agree; a write that fails then reaches the error box.
    const bool english = MenuItem17->isChecked();
    std::optional<TIniFile> ini = OpenSettingsFile();
    if (!ini) {
        // The file's own fault was reported once in the run; the command that
        // cannot be carried out says so each time.
        MenuItem17->setChecked(!english);
        mostraalert(English() ? kUnreadableLanguageEnglish : kUnreadableLanguageItalian);
        return;
    }
    try {
        ini->WriteBool("settaggi", "english", english);
    } catch (...) {
        MenuItem17->setChecked(!english);
        throw;
    }
    SetLanguageTexts();
    if (English())
        MessageBoxW(this, u"Current language english", u"Language Setting", MB_OK);
    else
        MessageBoxW(this, u"Lingua corrente Italiano", u"Settaggio Lingua", MB_OK);
    // Qt redraws a menu item from its action when it changes; there is no
    // native entry to rebuild.
}

void TForm1::comportoptClick(QObject*)
{
    // A running source is never switched under the reader's feet.
    if (GpsRunning) {
        MessageBoxW(this, English() ? u"First press the STOP button" : u"Premere prima il tasto STOP",
                    u"Com Port Setting", MB_OK);
        return;
    }
    // The option changes only once it is stored: a file that cannot be read or
    // written leaves the tick, the source and the file as they were.
    std::optional<TIniFile> ini = OpenSettingsFile();
    if (!ini) {
        mostraalert(English() ? kUnreadableComPortEnglish : kUnreadableComPortItalian);
        return;
    }
    const bool checked = !comportopt->isChecked();
    ini->WriteBool("settaggi", "comportopt", checked);
    comportopt->setChecked(checked);
    ChooseSource();
}

void TForm1::ChooseSource()
{
    // Driver mode is there exactly where the shell's image loader was bound at
    // start-up (a newer device); whether the GPS driver library loaded does not
    // matter here: a failure shows when the source is opened.
    const bool driverMode = ImageLoaderLoaded && !comportopt->isChecked();
    UseGpsApi = driverMode;
    comport->setVisible(!driverMode);
    port_lABEL->setVisible(!driverMode);
}
