// The once-a-second update: the source is polled into the shared position
// state; then either the radar turns until a good fix is recorded as the new
// target, or the distance and the compass guide the user to the target.

#include "screen/form1.h"

#include "core/geodesy.h"
#include "core/ini_file.h"
#include "core/shared_state.h"
#include "core/text_helpers.h"
#include "gps/gps_api.h"
#include "gps/position_source.h"
#include "platform/clock.h"
#include "platform/lcl/edit.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"
#include "screen/program_main.h"
#include "screen/sound_cue.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QTimer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace {

// The heartbeat: an empty bar flashes this value for this long on every tick.
constexpr int kHeartbeatValue = 10;
constexpr std::uint32_t kHeartbeatMs = 50;

constexpr double kFastKmh = 2.0;           // above this the bar shows the whole fix quality
constexpr double kSlowBarFactor = 0.8;     // otherwise this share of it
constexpr int kRecordQuality = 40;         // a fix this good becomes the target
constexpr int kNavigateQuality = 30;       // a fix this good is navigated by
constexpr int kEmptySlotAfterMisses = 3;   // more misses than this: the COM poll takes the text out
constexpr int kMissedFixesCap = 5;         // more than this greys the display
constexpr int kStaleTicksCap = 10;         // this many ticks without a good update grey the distance
constexpr double kMovingKmh = 0.001;       // faster than this, the course is worth a green compass
constexpr double kLargeDistanceKm = 10.0;  // from here on the distance is shown smaller
// The distance's sizes in points, held in pixels as the layout holds its fonts
// (points at 96 dots per inch), so that the screen's DPI setting changes neither.
constexpr int kNearFontSize = 22;
constexpr int kFarFontSize = 12;
constexpr int PixelsOfPoints(int points) { return (points * 96 + 36) / 72; }  // rounded
constexpr int kRadarFrames = 9;
constexpr double kCompassStep = 11.25;  // degrees between two of the 32 compass pictures
constexpr int kCompassPictures = 32;

// The marker's top-left corner lies within these rows and columns of the
// 88 x 88 radar, so that the 5 x 5 marker stays on the radar screen.
constexpr int kMarkerTop = 25;
constexpr int kMarkerRows = 40;
constexpr int kMarkerLeft = 18;
constexpr int kMarkerColumns = 45;

const QColor kFreshColour(255, 255, 255);
const QColor kStaleColour(128, 128, 128);

const char* const kRecordedEnglish = "registered new point. Push start to find it !!";
const char* const kRecordedItalian = "Registrato nuovo punto. Premi start per ritrovarlo !!";

QString Text(double value)
{
    return QString::fromStdString(FloatToStr(value));
}

// Whether a coordinate rounds to a whole degree other than 0: the rounded
// value is 0 exactly for magnitudes up to one half, halves going to the even
// 0. Put this way a value that cannot be rounded (not a number) counts as no
// position instead of failing the tick.
bool RoundsAwayFromZero(double degrees)
{
    return std::abs(degrees) > 0.5;
}

}  // namespace

void TForm1::Timer1Event()
{
    // The box of a failed tick runs its own message loop, where the timer goes
    // on firing; a settings file that cannot be written would otherwise stack
    // one box on another every second. The tick after the box is closed tries again.
    if (tickErrorOpen_)
        return;
    try {
        Timer1Timer(Timer1);
    } catch (...) {
        tickErrorOpen_ = true;
        lcl::HandleException(std::current_exception());
        tickErrorOpen_ = false;
    }
}

void TForm1::Timer1Timer(QObject*)
{
    if (signal->value() == 0) {
        // Shows the user that the program is alive while no fix comes in.
        signal->setValue(kHeartbeatValue);
        Application.ProcessMessages();
        Sleep(kHeartbeatMs);
        signal->setValue(0);
    }

    if (UseGpsApi) {
        // A poll the driver refuses (no fix young enough: the receiver went
        // quiet) is no update, as an empty or outlived text is in COM mode;
        // keeping the last fix would show it as current for as long as the
        // program runs.
        if (!PollGpsApi()) {
            CurLat = 0;
            CurLon = 0;
        }
    } else {
        // Recording uses each text once; navigation re-reads the latest text
        // until the reader replaces it or the misses pile up.
        const bool take = GettingPosition || MissedFixes > kEmptySlotAfterMisses;
        double latitude = 0;
        double longitude = 0;
        ParseNmeaData(LatestNmeaText(take), latitude, longitude);
        CurLat = latitude;
        CurLon = longitude;
    }

    if (GettingPosition)
        RecordingStep();
    else
        NavigationStep();
}

void TForm1::ShowFixQuality()
{
    if (std::abs(Speed) > kFastKmh)
        signal->setValue(FixQuality);
    else
        signal->setValue(static_cast<int>(RoundHalfEven(FixQuality * kSlowBarFactor)));
}

void TForm1::RecordingStep()
{
    ShowFixQuality();

    if (FixQuality >= kRecordQuality && CurLat != 0 && CurLon != 0) {
        // One rewrite for both keys: a write that fails leaves the stored
        // pair as it was, never a new latitude beside an old longitude.
        // A settings file that cannot be read is never written over (it has
        // been reported once): the point is then the target of this run only.
        if (std::optional<TIniFile> ini = OpenSettingsFile())
            ini->WriteStrings({{"positions", "latitude", FloatToStr(CurLat)}, {"positions", "longitude", FloatToStr(CurLon)}});
        ShowRecordedPosition(Text(CurLat), Text(CurLon));
        PlaySoundCue("sounds\\inserito.wav");
        GettingPosition = false;
        CloseGps(SourceHost());  // the timer stops before the alert lets messages run
        mostraalert(English() ? kRecordedEnglish : kRecordedItalian);
        RefreshPhotoButton();
        return;
    }

    CurrentPicture.clear();  // the next compass picture must be loaded afresh
    LoadPicture(Image1, "radar_88_88 " + std::to_string(RadarFrame));
    RadarFrame = RadarFrame < kRadarFrames ? RadarFrame + 1 : 1;

    if (CurLat != 0 && CurLon != 0) {
        ShowIncomingPosition(Text(CurLat), Text(CurLon));
        DrawRadarMarker();
    }
    Application.ProcessMessages();
}

void TForm1::WatchTargetFields()
{
    latitudeField_.edit = lat_input;
    longitudeField_.edit = long_input;
    for (TargetField* field : {&latitudeField_, &longitudeField_}) {
        // Every text that the recording does not write is someone else's: the
        // user's typing, a paste into the field, Paste position, a favourite.
        connect(field->edit, &QLineEdit::textChanged, this, [this, field] {
            if (!writingField_)
                field->touched = true;
        });
    }
}

void TForm1::WriteField(TargetField& field, const QString& text)
{
    TEdit* edit = field.edit;
    const bool allSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
    const bool focused = edit->hasFocus();
    const int cursor = edit->cursorPosition();
    writingField_ = true;
    edit->setText(text);
    writingField_ = false;
    const int length = static_cast<int>(text.size());
    if (allSelected && length > 0)
        edit->setSelection(length, -length);  // selected, shown from the first digit
    else if (focused)
        edit->setCursorPosition(std::min(cursor, length));
}

void TForm1::BeginRecordingFields()
{
    for (TargetField* field : {&latitudeField_, &longitudeField_}) {
        // What the user put there is what this recording gives back.
        if (field->touched)
            field->held = false;
        field->touched = false;
    }
}

void TForm1::ShowHeld(TargetField& field, const QString& text)
{
    if (field.touched)
        return;  // the user's text stays
    if (!field.held) {
        field.before = field.edit->text();
        field.held = true;
    }
    WriteField(field, text);
}

bool TForm1::GiveBack(TargetField& field)
{
    const bool held = std::exchange(field.held, false);
    if (!held || field.touched)
        return false;  // nothing shown there, or the user's own text: it stays
    WriteField(field, field.before);
    return true;
}

void TForm1::ShowIncomingPosition(const QString& latitude, const QString& longitude)
{
    // The user sees the position coming in; it is no target until recorded.
    ShowHeld(latitudeField_, latitude);
    ShowHeld(longitudeField_, longitude);
}

void TForm1::ShowRecordedPosition(const QString& latitude, const QString& longitude)
{
    // The recorded point is the target now, in every field the user has left
    // to the recording; nothing goes back.
    for (auto [field, text] : {std::pair{&latitudeField_, latitude}, std::pair{&longitudeField_, longitude}}) {
        field->held = false;
        if (!field->touched)
            WriteField(*field, text);
    }
}

void TForm1::RestoreTargetFields()
{
    const bool latitude = GiveBack(latitudeField_);
    const bool longitude = GiveBack(longitudeField_);
    if (latitude || longitude)
        RefreshPhotoButton();
}

void TForm1::DrawRadarMarker()
{
    std::minstd_rand random(GetTickCount());
    const int top = kMarkerTop + std::uniform_int_distribution<int>(0, kMarkerRows - 1)(random);
    const int left = kMarkerLeft + std::uniform_int_distribution<int>(0, kMarkerColumns - 1)(random);

    const QImage marker = PictureByName("cosa");
    // The radar frames are palette pictures, which cannot be painted on.
    QImage frame = Image1->Picture().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&frame);
        painter.drawImage(left, top, marker);
    }
    Image1->SetPicture(frame);
    Image1->repaint();
}

void TForm1::SetDistanceColour(const QColor& colour)
{
    QPalette palette = Label1->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    Label1->setPalette(palette);
}

void TForm1::ShowDistance(double km)
{
    QFont font = Label1->font();
    const int size = PixelsOfPoints(km < kLargeDistanceKm ? kNearFontSize : kFarFontSize);
    if (font.pixelSize() != size) {
        font.setPixelSize(size);
        Label1->setFont(font);
    }
    Label1->setText(QString::number(RoundHalfEven(km * 1000)));
}

void TForm1::NavigationStep()
{
    StaleTicks = std::min(StaleTicks + 1, kStaleTicksCap);
    SetDistanceColour(StaleTicks < kStaleTicksCap ? kFreshColour : kStaleColour);

    const bool usable =
        FixQuality >= kNavigateQuality && (RoundsAwayFromZero(CurLat) || RoundsAwayFromZero(CurLon));
    bool onTarget = false;
    if (!usable) {
        ++MissedFixes;
        FixQuality = static_cast<std::int32_t>(RoundHalfEven(FixQuality / 2.0));
        ShowFixQuality();
    } else {
        ShowFixQuality();
        if (CurLat == TargetLat && CurLon == TargetLon) {
            // Right on the target: the distance is 0 and current. There is no
            // direction to show, so for the compass this is no update: it
            // keeps its picture and greys after the misses pile up.
            onTarget = true;
            ShowDistance(0);
            StaleTicks = 0;
            SetDistanceColour(kFreshColour);
            ++MissedFixes;
        } else {
            double distance = 0;
            double az12 = 0;
            double az21 = 0;
            DistDirs_WGS84(CurLat, CurLon, TargetLat, TargetLon, distance, az12, az21);
            if (!(distance * 1000 > 0)) {
                ++MissedFixes;  // no convergence: the display keeps its last values
            } else {
                ShowDistance(distance);
                RelBearing = az12 - Heading;
                if (RelBearing < 0)
                    RelBearing += 360;
                if (Speed > kMovingKmh) {
                    ShowCompass(RelBearing, "good");
                    MissedFixes = 0;
                    StaleTicks = 0;
                } else {
                    // Standing still, the course means nothing.
                    ShowCompass(RelBearing, "grey");
                    ++MissedFixes;
                }
            }
        }
    }

    if (MissedFixes > kMissedFixesCap) {
        MissedFixes = kMissedFixesCap;
        ShowCompass(RelBearing, "grey");
        if (!onTarget) {
            StaleTicks = kStaleTicksCap;
            SetDistanceColour(kStaleColour);
        }
    }
    Application.ProcessMessages();
}

void TForm1::ShowCompass(double angle, const std::string& state)
{
    // A course that exceeds the azimuth by more than a turn would point below
    // picture 0; bring every angle into one turn first. Without a number there
    // is no direction to show.
    if (!std::isfinite(angle))
        return;
    double turn = std::fmod(angle, 360.0);
    if (turn < 0)
        turn += 360.0;
    auto n = static_cast<int>(RoundHalfEven(turn / kCompassStep));
    if (n > kCompassPictures - 1)
        n = 0;
    const std::string name = "bussola_" + state + "_" + std::to_string(n);
    if (name == CurrentPicture)
        return;
    LoadPicture(Image1, name);
    CurrentPicture = name;
}
