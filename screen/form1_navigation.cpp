// The commands that fill the target fields and start or stop the guidance
// (Get position, START, STOP, Paste position), the target taken from the
// fields, and the window's side of the position source.

#include "screen/form1.h"

#include "core/shared_state.h"
#include "core/text_helpers.h"
#include "gps/position_source.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "screen/clipboard_text.h"
#include "screen/share_links.h"
#include "screen/sound_cue.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QString>
#include <QTimer>

#include <string>

namespace {

// What the position source asks of the main window.
class Form1SourceHost final : public PositionSourceHost {
public:
    explicit Form1SourceHost(TForm1& form) : form_(form) {}

    void Alert(const std::string& text) override { form_.mostraalert(text); }
    bool English() const override { return form_.English(); }
    void ResetDisplay() override
    {
        form_.Label1->clear();
        LoadPicture(form_.Image1, "splash");
        CurrentPicture = "splash";
        form_.signal->setValue(0);
        // The source closes: a recording that ended without a point gives the
        // target fields back.
        if (!GettingPosition)
            form_.RestoreTargetFields();
    }
    void SetTimerEnabled(bool enabled) override
    {
        if (!enabled)
            form_.Timer1->stop();
        else if (!form_.Timer1->isActive())
            form_.Timer1->start();
    }
    // The port opened is the one the check accepted: " 7" opens "com7:".
    std::string ComPortText() const override { return form_.ComPortNumber(); }
    void PlaySoundCue(const std::string& name) override { ::PlaySoundCue(name); }

private:
    TForm1& form_;
};

// Get position, START and STOP hold Busy while their body runs; it is cleared
// however the body ends.
class BusyScope {
public:
    BusyScope() { Busy = true; }
    ~BusyScope() { Busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

std::string FieldText(const QLineEdit* field)
{
    return field->text().toStdString();
}

}  // namespace

PositionSourceHost& TForm1::SourceHost()
{
    if (!sourceHost_)
        sourceHost_ = std::make_unique<Form1SourceHost>(*this);
    return *sourceHost_;
}

void TForm1::BindSourceCommands()
{
    using lcl::Guarded;
    using lcl::Handler;

    // The tick has its own guard: see Timer1Event.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Event(); });

    connect(MenuItem5, &QAction::triggered, this, Handler([this] { MenuItem5Click(MenuItem5); }));
    connect(MenuItem3, &QAction::triggered, this, Handler([this] { MenuItem3Click(MenuItem3); }));
    savepos_bt->OnClick = [this](QObject* sender) { Guarded([&] { savepos_btClick(sender); }); };
    start_bt->OnClick = [this](QObject* sender) { Guarded([&] { start_btClick(sender); }); };
    stop_bt->OnClick = [this](QObject* sender) { Guarded([&] { stop_btClick(sender); }); };
}

std::string TForm1::ComPortNumber() const
{
    const std::string port = FieldText(comport);
    if (port.empty() || !IsNonNegativeInt(port))
        return {};
    return std::to_string(std::stoll(port));  // skips the blanks the check skips
}

bool TForm1::ComPortNumberValid()
{
    if (UseGpsApi)
        return true;  // the driver needs no port
    if (!ComPortNumber().empty())
        return true;
    mostraalert(English() ? "Com port number is invalid" : "Numero porta COM non valido");
    return false;
}

void TForm1::MenuItem5Click(QObject*)
{
    if (!ComPortNumberValid())
        return;
    if (Busy)
        return;
    const BusyScope busy;
    BeginRecordingFields();
    StartGetPosition(SourceHost());
}

void TForm1::savepos_btClick(QObject*)
{
    MenuItem5Click(this);
}

void TForm1::start_btClick(QObject*)
{
    if (!ComPortNumberValid())
        return;
    if (Busy)
        return;
    const BusyScope busy;
    if (GpsRunning)
        PlaySoundCue("sounds\\startavvio.WAV");
    StartNavigation();
}

std::string TForm1::TargetFieldsFault(double& latitude, double& longitude) const
{
    const TargetCheck check = CheckTargetTexts(FieldText(lat_input), FieldText(long_input), English());
    if (check.ok) {
        latitude = check.latitude;
        longitude = check.longitude;
    }
    return check.message;
}

void TForm1::StartNavigation()
{
    // START ends a recording under way: the target is what the fields held
    // before the incoming positions were shown there.
    RestoreTargetFields();
    RefreshPhotoButton();

    double latitude = 0;
    double longitude = 0;
    const std::string fault = TargetFieldsFault(latitude, longitude);
    if (!fault.empty()) {
        // A rejected START also ends a guidance or a recording that was
        // running; the target and the navigation state stay as they were.
        mostraalert(fault);
        if (GpsRunning)
            CloseGps(SourceHost());
        return;
    }

    TargetLat = latitude;
    TargetLon = longitude;

    // A fresh guidance: no position yet, the grey dial without a pointer.
    // The course, the speed, the last bearing and the staleness carry over.
    Timer1->stop();
    CurLat = 0;
    CurLon = 0;
    FixQuality = 0;
    signal->setValue(0);
    Label1->clear();
    RadarFrame = 1;
    MissedFixes = 0;
    GettingPosition = false;
    LoadPicture(Image1, "radar_88_88_grey");
    CurrentPicture = "radar_88_88_grey";

    OpenGpsForNavigation(SourceHost());
}

void TForm1::stop_btClick(QObject*)
{
    if (Busy)
        return;
    const BusyScope busy;
    StopGps(SourceHost());
    // Also when no source ran (the display was not reset) the recording is over.
    RestoreTargetFields();
}

void TForm1::MenuItem3Click(QObject*)
{
    // The clipboard carries the longitude first: "longitude,latitude".
    const std::string text = GetClipboardText();
    const StringArray parts = SplitString(text, ',');
    const bool ok = !text.empty() && !parts.empty() && IsFloat(FixDecimalSeparator(Trim(parts[0]))) &&
                    parts.size() >= 2 && IsFloat(FixDecimalSeparator(Trim(parts[1])));
    if (!ok) {
        mostraalert(English() ? "Failed setting new position" : "Fallito settaggio nuova posizione");
        return;
    }
    // The numbers go in without the blanks and line ends around them. They
    // are the user's target: a recording under way leaves them there.
    long_input->setText(QString::fromStdString(FixDecimalSeparator(Trim(parts[0]))));
    lat_input->setText(QString::fromStdString(FixDecimalSeparator(Trim(parts[1]))));
    latitudeField_.touched = true;
    longitudeField_.touched = true;
    RefreshPhotoButton();
    mostraalert(English() ? "New target position setted" : "Settata nuova posizione del target");
}

void TForm1::ReadTargetInputs()
{
    // Both fields are converted before either coordinate changes, so a field
    // that is not a number never leaves a new latitude with the old longitude.
    const double latitude = ParseFloat(Trim(FieldText(lat_input)));
    const double longitude = ParseFloat(Trim(FieldText(long_input)));
    TargetLat = latitude;
    TargetLon = longitude;
    // The fields hold the target now (a chosen favourite): a recording under
    // way leaves them as they are.
    latitudeField_.touched = true;
    longitudeField_.touched = true;
}
