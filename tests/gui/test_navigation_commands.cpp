// Get position, START, STOP, Paste position and the target from the fields, on
// the real window with the position source on fakes.

#include "tests/gui/source_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

using CueList = std::vector<std::string>;

class NavigationCommands : public SourceFixture {
protected:
    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void English(bool on) { form->MenuItem17->setChecked(on); }
};

// --- wiring

TEST_F(NavigationCommands, ButtonsMenuItemsAndTimerReachTheirCommands)
{
    MakeForm();
    EXPECT_EQ(form->Timer1->interval(), 24 * 3600 * 1000) << "set by the fixture";
    form->MenuItem5->trigger();  // Get position
    EXPECT_TRUE(GettingPosition);
    EXPECT_TRUE(GpsRunning);
    EXPECT_TRUE(form->Timer1->isActive());

    Click(form->stop_bt);
    EXPECT_FALSE(GpsRunning);
    EXPECT_EQ(Alert(), "COMPort chiusa!");

    Click(form->savepos_bt);
    EXPECT_TRUE(GettingPosition);
    EXPECT_TRUE(GpsRunning);

    SetTarget("45.5", "9.2");
    Click(form->start_bt);
    EXPECT_FALSE(GettingPosition);
    EXPECT_EQ(TargetLat, 45.5);

    // A tick from the timer runs the update: the distance greys out on its own
    // count, so a missed tick shows as a step of the counters.
    const int missed = MissedFixes;
    ASSERT_TRUE(QMetaObject::invokeMethod(form->Timer1, "timeout", Qt::DirectConnection));
    EXPECT_EQ(MissedFixes, missed + 1);

    QApplication::clipboard()->setText(QStringLiteral("9.1,45.4"));
    form->MenuItem3->trigger();  // Paste position
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.4"));
    EXPECT_TRUE(errors.box.messages.empty());
}

TEST_F(NavigationCommands, TimerOfTheLayoutTicksOnceASecondAndStartsOff)
{
    CreateForm();
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_FALSE(form->Timer1->isActive());
}

// --- the port check

TEST_F(NavigationCommands, ComModeRefusesAPortTextThatIsNotAWholeNumber)
{
    MakeForm();
    for (const char* text : {"", "x", "-1", "7.5"}) {
        for (const bool start : {false, true}) {
            SCOPED_TRACE(std::string(text) + (start ? " START" : " Get pos"));
            form->comport->setText(QString::fromLatin1(text));
            SetTarget("45.5", "9.2");
            ForgetAlert();
            English(start);
            if (start)
                form->start_btClick(form);
            else
                form->MenuItem5Click(form);
            EXPECT_EQ(Alert(), start ? "Com port number is invalid" : "Numero porta COM non valido");
            EXPECT_FALSE(GpsRunning);
            EXPECT_FALSE(GettingPosition);
            EXPECT_EQ(TargetLat, 0.0);
            EXPECT_TRUE(port.Calls().empty());
            EXPECT_TRUE(Cues().empty());
        }
    }
}

TEST_F(NavigationCommands, DriverModeDoesNotLookAtThePortText)
{
    ImageLoaderLoaded = true;  // driver mode is available and chosen
    MakeForm();
    ASSERT_TRUE(UseGpsApi);
    form->comport->setText(QStringLiteral("x"));
    SetTarget("45.5", "9.2");
    form->start_btClick(form);
    EXPECT_EQ(Alert(), "GPS opened...");
    EXPECT_TRUE(GpsRunning);
    EXPECT_EQ(driver.opens, 1);
}

TEST_F(NavigationCommands, PortCheckRunsEvenWhileBusyButNothingElseDoes)
{
    MakeForm();
    Busy = true;
    form->comport->setText(QStringLiteral("x"));
    form->MenuItem5Click(form);
    EXPECT_EQ(Alert(), "Numero porta COM non valido");

    form->comport->setText(QStringLiteral("7"));
    SetTarget("45.5", "9.2");
    ForgetAlert();
    form->MenuItem5Click(form);
    form->start_btClick(form);
    EXPECT_FALSE(GettingPosition);
    EXPECT_FALSE(GpsRunning);
    EXPECT_EQ(TargetLat, 0.0);
    GpsRunning = true;
    form->stop_btClick(form);
    EXPECT_TRUE(GpsRunning) << "STOP meets Busy too";
    EXPECT_EQ(Alert(), "(none)");
    EXPECT_TRUE(Busy);
    GpsRunning = false;
    Busy = false;
}

// A sound player that fails, to see Busy cleared on every way out.
class ThrowingPlayer final : public platform::SoundPlayer {
public:
    bool Play(const std::string&) override { throw std::runtime_error("no sound today"); }
};

TEST_F(NavigationCommands, BusyIsClearedWhenTheCommandFailsAndTheErrorIsReported)
{
    MakeForm();
    form->MenuItem5Click(form);
    ASSERT_TRUE(GpsRunning);
    ThrowingPlayer player;
    platform::SetSoundPlayer(&player);
    SetTarget("45.5", "9.2");
    Click(form->start_bt);  // the startavvio cue fails
    platform::SetSoundPlayer(&sounds);
    EXPECT_FALSE(Busy);
    EXPECT_EQ(errors.box.messages, std::vector<std::string>{"no sound today"});
    EXPECT_TRUE(GettingPosition) << "the command stopped at the failing step";
}

// --- START

struct Rejection {
    const char* lat;
    const char* lon;
    bool english;
    const char* message;
};

TEST_F(NavigationCommands, StartRejectsABadTargetWithTheFirstFailingCheck)
{
    const char* unavailableEn = "target data unavailable. Push Get pos button to retrieve actual location";
    const char* unavailableIt =
        "dati obbiettivo non disponibili.Premi il pulsante Get pos per ricavare l'attuale posizione";
    const char* notNumberEn = "target data incorrect.  Push Get pos button to retrieve actual location";
    const char* notConvertedEn = "target data incorrect. Push Get pos button to retrieve actual location";
    const char* incorrectIt = "dati obbiettivo non corretti.Premi il pulsante Get pos per ricavare l'attuale posizione";
    const char* zeroEn = "zero target coordinate. Push Get pos button to retrieve actual location";
    const char* zeroIt = "zero coordinate target. Premi il pulsante Get pos per ricavare l'attuale posizione";
    const char* rangeEn = "target data incorrect. Out of range";
    const char* rangeIt = "dati obbiettivo non corretti. Oltre i limiti";
    const Rejection cases[] = {
        {"", "abc", true, unavailableEn},       // emptiness first, for both fields
        {"  ", "9.2", false, unavailableIt},
        {"45.5", " \t", true, unavailableEn},
        {"abc", "9.2", true, notNumberEn},
        {"45.5", "9.2x", false, incorrectIt},
        {"45,5", "9.2", true, notConvertedEn},  // passes the number test, fails the conversion
        {"45,5", "9.2", false, incorrectIt},
        {"0", "0", true, zeroEn},
        {"-0.0", "0", false, zeroIt},
        {"90.0001", "9.2", true, rangeEn},
        {"455", "9.2", false, rangeIt},
        {"45", "-180.5", true, rangeEn},
        {"-90.5", "180", true, rangeEn},
    };
    MakeForm();
    TargetLat = 1.25;
    TargetLon = 2.5;
    CurLat = 3;
    RadarFrame = 4;
    form->Label1->setText(QStringLiteral("123"));
    for (const Rejection& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " | " + c.lon);
        SetTarget(c.lat, c.lon);
        English(c.english);
        ForgetAlert();
        form->start_btClick(form);
        EXPECT_EQ(Alert(), c.message);
        EXPECT_EQ(TargetLat, 1.25);
        EXPECT_EQ(TargetLon, 2.5);
        EXPECT_EQ(CurLat, 3.0);
        EXPECT_EQ(RadarFrame, 4);
        EXPECT_EQ(form->Label1->text(), QStringLiteral("123"));
        EXPECT_EQ(CurrentPicture, "splash");
        EXPECT_TRUE(ShowsPicture("splash"));
        EXPECT_FALSE(GpsRunning);
        EXPECT_TRUE(Cues().empty());
    }
}

TEST_F(NavigationCommands, StartAcceptsTheLimitsAndOneZeroCoordinate)
{
    MakeForm();
    struct Accepted {
        const char* lat;
        const char* lon;
        double latitude, longitude;
    };
    for (const Accepted& c : {Accepted{"0", "9.2", 0, 9.2}, Accepted{" 90 ", "-180", 90, -180},
                              Accepted{"-90", "180\r\n", -90, 180}}) {
        SCOPED_TRACE(c.lat);
        SetTarget(c.lat, c.lon);
        form->start_btClick(form);
        EXPECT_EQ(TargetLat, c.latitude);
        EXPECT_EQ(TargetLon, c.longitude);
        EXPECT_TRUE(form->Timer1->isActive());
    }
}

TEST_F(NavigationCommands, AcceptedStartResetsTheNavigationAndOpensThePort)
{
    MakeForm();
    CurLat = 4;
    CurLon = 5;
    FixQuality = 44;
    form->signal->setValue(35);
    form->Label1->setText(QStringLiteral("812"));
    RadarFrame = 6;
    MissedFixes = 5;
    StaleTicks = 7;
    Heading = 123;
    Speed = 4.5;
    RelBearing = 77;
    SetTarget("45.5", "9.25");
    form->start_btClick(form);

    EXPECT_EQ(TargetLat, 45.5);
    EXPECT_EQ(TargetLon, 9.25);
    EXPECT_EQ(CurLat, 0.0);
    EXPECT_EQ(CurLon, 0.0);
    EXPECT_EQ(FixQuality, 0);
    EXPECT_EQ(form->signal->value(), 0);
    EXPECT_TRUE(form->Label1->text().isEmpty());
    EXPECT_EQ(RadarFrame, 1);
    EXPECT_EQ(MissedFixes, 0);
    EXPECT_FALSE(GettingPosition);
    EXPECT_EQ(CurrentPicture, "radar_88_88_grey");
    EXPECT_TRUE(ShowsPicture("radar_88_88_grey"));
    // What the next run carries over.
    EXPECT_EQ(StaleTicks, 7);
    EXPECT_EQ(Heading, 123.0);
    EXPECT_EQ(Speed, 4.5);
    EXPECT_EQ(RelBearing, 77.0);

    EXPECT_EQ(Cues(), (CueList{"sounds/start.WAV"}));
    EXPECT_EQ(Alert(), "SetupCOMPort OK sto ricevendo i dati...");
    EXPECT_TRUE(GpsRunning);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(port.OpenedName(), u"com7:");
}

TEST_F(NavigationCommands, StartWhileRunningPlaysTheOtherCueAndOnlyRestartsTheTimer)
{
    MakeForm();
    SetTarget("45.5", "9.25");
    form->MenuItem5Click(form);  // recording
    ForgetAlert();
    SetTarget("46.5", "9.25");
    form->start_btClick(form);
    EXPECT_EQ(Cues(), (CueList{"sounds/startavvio.WAV"})) << "no start cue: the source is not opened again";
    EXPECT_EQ(Alert(), "(none)");
    EXPECT_FALSE(GettingPosition);
    EXPECT_EQ(TargetLat, 46.5);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(port.CountCalls("CreateFileW"), 1u);
}

TEST_F(NavigationCommands, RejectedStartEndsARunningRecording)
{
    MakeForm();
    form->MenuItem5Click(form);
    ASSERT_TRUE(GettingPosition);
    SetTarget("", "9.2");
    English(true);
    form->start_btClick(form);
    EXPECT_EQ(Alert(), "target data unavailable. Push Get pos button to retrieve actual location");
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(GettingPosition);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(CurrentPicture, "splash");
    EXPECT_EQ(Cues(), (CueList{"sounds/startavvio.WAV"})) << "no stop cue from the silent close";
}

// --- STOP

TEST_F(NavigationCommands, StopClosesTheSourceWithItsCueAndMessage)
{
    MakeForm();
    SetTarget("45.5", "9.25");
    form->start_btClick(form);
    English(true);
    form->stop_btClick(form);
    EXPECT_EQ(Cues(), (CueList{"sounds/start.WAV", "sounds/stop.wav"}));
    EXPECT_EQ(Alert(), "COMPort closed!");
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(ShowsPicture("splash"));
    EXPECT_FALSE(port.IsOpen());
}

// --- Paste position

struct PasteCase {
    const char* clipboard;
    char decimal;
    bool ok;
    const char* lat;
    const char* lon;
};

TEST_F(NavigationCommands, PasteTakesLongitudeCommaLatitude)
{
    const PasteCase cases[] = {
        {"9.189982,45.464203", '.', true, "45.464203", "9.189982"},
        {"9.189982,45.464203", ',', true, "45,464203", "9,189982"},
        {"9.1, 45.4\n", '.', true, " 45.4\n", "9.1"},
        {"9.1,45.4,extra", '.', true, "45.4", "9.1"},
        {"45.5", '.', false, "", ""},
        {"[9.1,45.4]", '.', false, "", ""},
        {"9.1,abc", '.', false, "", ""},
        {"", '.', false, "", ""},
    };
    MakeForm();
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.clipboard);
        NumberFormat.DecimalSeparator = c.decimal;
        NumberFormat.ThousandSeparator = c.decimal == ',' ? '.' : ',';
        SetTarget("1", "2");
        TargetLat = 1;
        QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        form->MenuItem3Click(form);
        EXPECT_EQ(Alert(), c.ok ? "Settata nuova posizione del target" : "Fallito settaggio nuova posizione");
        EXPECT_EQ(form->lat_input->text().toStdString(), c.ok ? c.lat : "1");
        EXPECT_EQ(form->long_input->text().toStdString(), c.ok ? c.lon : "2");
        EXPECT_EQ(TargetLat, 1.0) << "the target changes only at START";
    }
}

TEST_F(NavigationCommands, PastedTextWithBlanksIsAcceptedByStart)
{
    MakeForm();
    English(true);
    QApplication::clipboard()->setText(QStringLiteral("9.1, 45.4\r\n"));
    form->MenuItem3Click(form);
    EXPECT_EQ(Alert(), "New target position setted");
    form->start_btClick(form);
    EXPECT_EQ(TargetLat, 45.4);
    EXPECT_EQ(TargetLon, 9.1);
}

// --- the target from the fields

TEST_F(NavigationCommands, ReadTargetInputsChangesNothingUnlessBothFieldsConvert)
{
    MakeForm();
    struct Case {
        const char* lat;
        const char* lon;
        bool ok;
        double latitude, longitude;
    };
    const Case cases[] = {
        {"45.5", "x", false, 1, 2},
        {"x", "9.5", false, 1, 2},
        {"", "9.5", false, 1, 2},
        {" 455 ", "-999", true, 455, -999},  // no range check here
        {"0", "0", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " | " + c.lon);
        TargetLat = 1;
        TargetLon = 2;
        SetTarget(c.lat, c.lon);
        if (c.ok)
            EXPECT_NO_THROW(form->ReadTargetInputs());
        else
            EXPECT_THROW(form->ReadTargetInputs(), EConvertError);
        EXPECT_EQ(TargetLat, c.latitude);
        EXPECT_EQ(TargetLon, c.longitude);
    }
}

// --- the PHOTO button

TEST_F(NavigationCommands, PhotoButtonFollowsTheTargetsPhotoAtStartUpPasteAndStart)
{
    WriteSettings("[positions]\r\nlatitude=45.464203\r\nlongitude=9.189982\r\n");
    files.service.AddFile(PhotoPath("454642039189982", ".png"));
    MakeForm();
    EXPECT_TRUE(form->Image2->isVisibleTo(form));

    QApplication::clipboard()->setText(QStringLiteral("9.1,45.4"));
    form->MenuItem3Click(form);
    EXPECT_FALSE(form->Image2->isVisibleTo(form));

    // START refreshes it before any check, so a rejected START does too.
    files.service.AddFile(PhotoPath("00", ".gif"));
    SetTarget("0", "0");
    form->start_btClick(form);
    EXPECT_EQ(Alert(), "zero coordinate target. Premi il pulsante Get pos per ricavare l'attuale posizione");
    EXPECT_TRUE(form->Image2->isVisibleTo(form));
}

}  // namespace
