// Get position, START, STOP, Paste position and the target from the fields, on
// the real window with the position source on fakes.

#include "tests/gui/source_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include "core/ini_file.h"
#include "favorites/form4.h"
#include "platform/lcl/edit.h"
#include "platform/clock.h"
#include "screen/alert.h"

#include <cctype>
#include <cstdint>
#include <ostream>

#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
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

// The port that opens is the number the check accepted, typed with blanks in
// front, a sign or leading zeros; the exit stores it in plain digits.
TEST_F(NavigationCommands, TypedPortNumberOpensThePortTheCheckAccepted)
{
    for (const char* typed : {" 7", "  07", "+7"}) {
        for (const bool start : {false, true}) {
            SCOPED_TRACE(std::string("'") + typed + (start ? "' START" : "' Get pos"));
            MakeForm();
            SetTarget("45.5", "9.25");
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            form->comport->setFocus();
            QTest::keyClick(form->comport, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form->comport, QString::fromLatin1(typed));
            ASSERT_EQ(form->comport->text(), QString::fromLatin1(typed));
            Click(start ? form->start_bt : form->savepos_bt);
            EXPECT_EQ(Alert(), "SetupCOMPort OK sto ricevendo i dati...");
            EXPECT_EQ(port.OpenedName(), u"com7:");
            EXPECT_TRUE(GpsRunning);
            Click(form->stop_bt);
            DestroyForm();
            EXPECT_EQ(TIniFile(SettingsPath()).ReadString("settaggi", "comport", ""), "7");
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

// A clock whose long pause fails: the alert's second on screen, so that the
// command showing the alert ends with an error.
class FailingPause final : public platform::Clock {
public:
    std::uint32_t TickCount() override { return 0; }
    void Sleep(std::uint32_t ms) override
    {
        if (ms >= TAlert::ShowMilliseconds)
            throw std::runtime_error("no time today");
    }
};

TEST_F(NavigationCommands, BusyIsClearedWhenGetPosOrStopEndsWithAnError)
{
    ImageLoaderLoaded = true;  // driver mode: Get pos says "GPS opened..."
    MakeForm();
    {
        FailingPause pause;
        platform::SetClock(&pause);
        Click(form->savepos_bt);
        platform::SetClock(&clock.clock);
    }
    EXPECT_EQ(errors.box.messages, std::vector<std::string>{"no time today"});
    EXPECT_FALSE(Busy) << "Get pos";
    ASSERT_TRUE(GpsRunning);

    ThrowingPlayer player;
    platform::SetSoundPlayer(&player);
    Click(form->stop_bt);  // the stop cue fails
    platform::SetSoundPlayer(&sounds);
    EXPECT_EQ(errors.box.messages.size(), 2u);
    EXPECT_FALSE(Busy) << "STOP";
    EXPECT_FALSE(GpsRunning);

    // Both commands work again.
    Click(form->savepos_bt);
    EXPECT_TRUE(GpsRunning);
    Click(form->stop_bt);
    EXPECT_FALSE(GpsRunning);
}

// --- Get pos abandoned

// Get pos shows the positions that come in while the fix settles. A recording
// that ends without a point gives the fields back, and the stored target stays.
struct AbandonCase {
    const char* what;
    void (*end)(NavigationCommands&);
};

void PrintTo(const AbandonCase& c, std::ostream* os) { *os << c.what; }

class AbandonedGetPos : public NavigationCommands, public ::testing::WithParamInterface<AbandonCase> {
public:
    void ClickStop() { Click(form->stop_bt); }
    void ClickStart() { Click(form->start_bt); }
    void ClickExit() { Click(form->close_bt); DestroyForm(); }
    void CloseFails()
    {
        // STOP whose close of the driver fails: it says so and ends all the same.
        driver.closeThrows = true;
        Click(form->stop_bt);
        driver.closeThrows = false;
        EXPECT_EQ(Alert(), "COMPort chiusa!");
    }
};

TEST_P(AbandonedGetPos, FieldsGoBackAndTheStoredTargetStays)
{
    const std::string stored = "[settaggi]\r\ncomport=7\r\n\r\n[positions]\r\nlatitude=45.5\r\nlongitude=9.25\r\n";
    WriteSettings(stored);
    ImageLoaderLoaded = true;
    MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    Click(form->savepos_bt);
    ASSERT_TRUE(GettingPosition);
    // Fixes that are not good enough yet (HDOP 8.5: quality 39 and below).
    for (const double lat : {45.4642031, 45.4642052}) {
        driver.Fix(lat, 9.1899823, 0, 0, 8.5f);
        form->Timer1Event();
    }
    ASSERT_EQ(form->lat_input->text(), QStringLiteral("45.4642052")) << "the fields show what comes in";
    ASSERT_TRUE(GettingPosition);

    GetParam().end(*this);
    if (form) {
        EXPECT_FALSE(GettingPosition);
        EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5"));
        EXPECT_EQ(form->long_input->text(), QStringLiteral("9.25"));
        DestroyForm();
    }
    EXPECT_EQ(ReadSettings(), stored);
    EXPECT_TRUE(errors.box.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AbandonedGetPos,
    ::testing::Values(AbandonCase{"STOP", [](NavigationCommands& t) { static_cast<AbandonedGetPos&>(t).ClickStop(); }},
                      AbandonCase{"START takes the old target",
                                  [](NavigationCommands& t) {
                                      static_cast<AbandonedGetPos&>(t).ClickStart();
                                      EXPECT_EQ(TargetLat, 45.5);
                                      EXPECT_EQ(TargetLon, 9.25);
                                  }},
                      AbandonCase{"exit", [](NavigationCommands& t) { static_cast<AbandonedGetPos&>(t).ClickExit(); }},
                      AbandonCase{"a close that fails",
                                  [](NavigationCommands& t) { static_cast<AbandonedGetPos&>(t).CloseFails(); }}),
    [](const ::testing::TestParamInfo<AbandonCase>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// --- the user's own target while Get pos runs

// How the user puts a target into the fields while Get pos shows a fix that
// never settles, and how the recording ends. The ticks of the fix arrive
// between the user's keys.
enum class Entry { TypedLatitude, TypedLongitude, Pasted, Chosen };
enum class End { Stop, Start, Exit, Recorded };
const char* const kEntryNames[] = {"TypedLatitude", "TypedLongitude", "Pasted", "Chosen"};
const char* const kEndNames[] = {"Stop", "Start", "Exit", "Recorded"};
void PrintTo(Entry entry, std::ostream* os) { *os << kEntryNames[static_cast<int>(entry)]; }
void PrintTo(End end, std::ostream* os) { *os << kEndNames[static_cast<int>(end)]; }

class GetPosWithTheUser : public NavigationCommands {
protected:
    void TearDown() override
    {
        delete Form4;
        Form4 = nullptr;
        NavigationCommands::TearDown();
    }

    // A fix of quality 30 (HDOP 8.5): shown in the fields, never recorded.
    void UnsettledTick()
    {
        ++fixes;
        driver.Fix(45.4642 + fixes * 1e-7, 9.1899 + fixes * 1e-7, 0, 0, 8.5f);
        form->Timer1Event();
        ASSERT_TRUE(GettingPosition);
    }
    QString IncomingLatitude() const { return QString::number(45.4642 + fixes * 1e-7, 'g', 15); }
    QString IncomingLongitude() const { return QString::number(9.1899 + fixes * 1e-7, 'g', 15); }

    // The user clicks into the field, selects all its text with Ctrl+A and
    // types, a key every so often: a tick comes after the Ctrl+A and between
    // two keys, never after the last one.
    void TypeBetweenTicks(TEdit* field, const QString& text, TEdit* other)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        UnsettledTick();
        for (qsizetype i = 0; i < text.size(); ++i) {
            QTest::keyClick(field, text[i].toLatin1());
            ASSERT_EQ(field->text(), text.left(i + 1));
            if (i + 1 < text.size()) {
                UnsettledTick();
                ASSERT_EQ(field->text(), text.left(i + 1)) << "the incoming position stays out";
                EXPECT_EQ(other->text(), other == form->lat_input ? IncomingLatitude() : IncomingLongitude())
                    << "the other field goes on showing what comes in";
            }
        }
    }

    // Ends the recording as end says and checks the target wherever the user
    // meets it: the fields, START's target, the exit's save. A recorded point
    // takes the place of each field that is not the user's.
    void EndAndExpectTarget(End end, QString latitude, QString longitude, bool latitudeIsTheUsers,
                            bool longitudeIsTheUsers)
    {
        switch (end) {
        case End::Stop:
            Click(form->stop_bt);  // before the next position is shown
            break;
        case End::Start:
            Click(form->start_bt);
            EXPECT_EQ(TargetLat, latitude.toDouble());
            EXPECT_EQ(TargetLon, longitude.toDouble());
            EXPECT_TRUE(GpsRunning) << "START accepted the target";
            break;
        case End::Exit:
            Click(form->close_bt);
            DestroyForm();
            break;
        case End::Recorded:
            driver.Fix(45.4642099, 9.1899899, 0, 0, 1.0f);  // settled: recorded
            form->Timer1Event();
            ASSERT_FALSE(GettingPosition);
            if (!latitudeIsTheUsers)
                latitude = QStringLiteral("45.4642099");
            if (!longitudeIsTheUsers)
                longitude = QStringLiteral("9.1899899");
            break;
        }
        if (form) {
            EXPECT_FALSE(GettingPosition);
            EXPECT_EQ(form->lat_input->text(), latitude);
            EXPECT_EQ(form->long_input->text(), longitude);
            DestroyForm();
        }
        const TIniFile ini(SettingsPath());
        EXPECT_EQ(ini.ReadString("positions", "latitude", ""), latitude.toStdString()) << "the exit's save";
        EXPECT_EQ(ini.ReadString("positions", "longitude", ""), longitude.toStdString());
        EXPECT_TRUE(errors.box.messages.empty());
    }

    int fixes = 0;
};

class UserTargetDuringGetPos : public GetPosWithTheUser,
                               public ::testing::WithParamInterface<std::tuple<Entry, End>> {};

TEST_P(UserTargetDuringGetPos, IsTheTargetWhileTheRecordingRunsAfterItAndAtExit)
{
    const auto [entry, end] = GetParam();
    WriteSettings("[settaggi]\r\ncomport=7\r\n\r\n[positions]\r\nlatitude=45.5\r\nlongitude=9.5\r\n\r\n"
                  "[favorites]\r\nCar=9.25;46.5\r\n");
    ImageLoaderLoaded = true;  // the driver: its fixes are set by the test
    MakeForm();
    if (entry == Entry::Chosen) {
        Form4 = new TForm4();
        Form4->FormCreate(Form4);
    }
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    Click(form->savepos_bt);
    ASSERT_TRUE(GettingPosition);
    UnsettledTick();
    ASSERT_EQ(form->lat_input->text(), IncomingLatitude());
    ASSERT_EQ(form->long_input->text(), IncomingLongitude());

    const bool latitudeIsTheUsers = entry != Entry::TypedLongitude;
    const bool longitudeIsTheUsers = entry != Entry::TypedLatitude;
    switch (entry) {
    case Entry::TypedLatitude:
        TypeBetweenTicks(form->lat_input, QStringLiteral("46.5"), form->long_input);
        break;
    case Entry::TypedLongitude:
        TypeBetweenTicks(form->long_input, QStringLiteral("9.25"), form->lat_input);
        break;
    case Entry::Pasted:
        QApplication::clipboard()->setText(QStringLiteral(" 9.25, 46.5\r\n"));
        form->MenuItem3->trigger();
        ASSERT_EQ(Alert(), "Settata nuova posizione del target");
        UnsettledTick();
        break;
    case Entry::Chosen: {
        form->MenuItem11->trigger();  // "Gest favorites"
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
        QListWidgetItem* car = Form4->ListBox1->item(0);
        ASSERT_NE(car, nullptr);
        QTest::mouseClick(Form4->ListBox1->viewport(), Qt::LeftButton, {}, Form4->ListBox1->visualItemRect(car).center());
        QTest::mouseClick(Form4->scegli_bt, Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_EQ(Form4->Label1->text(), QStringLiteral("Settato Target su Car (9.25;46.5)"));
        UnsettledTick();
        break;
    }
    }
    if (HasFatalFailure())
        return;
    const QString latitude = latitudeIsTheUsers ? QStringLiteral("46.5") : IncomingLatitude();
    const QString longitude = longitudeIsTheUsers ? QStringLiteral("9.25") : IncomingLongitude();
    EXPECT_EQ(form->lat_input->text(), latitude);
    EXPECT_EQ(form->long_input->text(), longitude);

    // An untouched field goes back to the stored target, or takes the
    // recorded point; the user's text stays in any case.
    EndAndExpectTarget(end, latitudeIsTheUsers ? QStringLiteral("46.5") : QStringLiteral("45.5"),
                       longitudeIsTheUsers ? QStringLiteral("9.25") : QStringLiteral("9.5"), latitudeIsTheUsers,
                       longitudeIsTheUsers);
}

std::string EntryAndEndName(const ::testing::TestParamInfo<std::tuple<Entry, End>>& info)
{
    return std::string(kEntryNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
           kEndNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UserTargetDuringGetPos,
    ::testing::Combine(::testing::Values(Entry::TypedLatitude, Entry::TypedLongitude, Entry::Pasted, Entry::Chosen),
                       ::testing::Values(End::Stop, End::Start, End::Exit, End::Recorded)),
    EntryAndEndName);

// A target pasted or chosen while Get pos runs is the user's even when it is
// the very position on show (copied by "Send position SMS", saved as a
// favourite): the recording's end leaves it there.
class SameTextDuringGetPos : public GetPosWithTheUser, public ::testing::WithParamInterface<Entry> {};

TEST_P(SameTextDuringGetPos, IsKept)
{
    const Entry entry = GetParam();
    WriteSettings("[positions]\r\nlatitude=45.5\r\nlongitude=9.5\r\n\r\n[favorites]\r\nHere=9.1899001;45.4642001\r\n");
    ImageLoaderLoaded = true;
    MakeForm();
    Form4 = new TForm4();
    Form4->FormCreate(Form4);
    form->show();
    Click(form->savepos_bt);
    UnsettledTick();
    ASSERT_EQ(form->lat_input->text(), QStringLiteral("45.4642001"));
    ASSERT_EQ(form->long_input->text(), QStringLiteral("9.1899001"));
    if (entry == Entry::Pasted) {
        QApplication::clipboard()->setText(QStringLiteral("9.1899001,45.4642001"));
        form->MenuItem3->trigger();
    } else {
        form->MenuItem11->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
        QTest::mouseClick(Form4->ListBox1->viewport(), Qt::LeftButton, {},
                          Form4->ListBox1->visualItemRect(Form4->ListBox1->item(0)).center());
        QTest::mouseClick(Form4->scegli_bt, Qt::LeftButton, {}, QPoint(10, 10));
    }
    UnsettledTick();
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.4642001"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.1899001"));
    Click(form->stop_bt);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.4642001"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.1899001"));
}

INSTANTIATE_TEST_SUITE_P(Entries, SameTextDuringGetPos, ::testing::Values(Entry::Pasted, Entry::Chosen),
                         [](const ::testing::TestParamInfo<Entry>& info) {
                             return std::string(kEntryNames[static_cast<int>(info.param)]);
                         });

// The user goes to the end of the number on show to change its last digits:
// the positions that keep coming in leave the cursor where the user put it,
// so the keys edit the end of the number, not its front.
TEST_F(GetPosWithTheUser, TheCursorStaysWhereTheUserPutItWhileNewPositionsComeIn)
{
    WriteSettings("[positions]\r\nlatitude=45.5\r\nlongitude=9.5\r\n");
    ImageLoaderLoaded = true;
    MakeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Click(form->savepos_bt);
    UnsettledTick();
    QTest::mouseClick(form->lat_input, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->lat_input->hasFocus(); }, 5000));
    QTest::keyClick(form->lat_input, Qt::Key_End);
    UnsettledTick();
    const QString shown = IncomingLatitude();
    ASSERT_EQ(form->lat_input->text(), shown);
    QTest::keyClick(form->lat_input, Qt::Key_Backspace);
    UnsettledTick();
    QTest::keyClick(form->lat_input, Qt::Key_Backspace);
    QTest::keyClicks(form->lat_input, QStringLiteral("99"));
    EXPECT_EQ(form->lat_input->text(), shown.chopped(2) + QStringLiteral("99"));
    Click(form->stop_bt);
    EXPECT_EQ(form->lat_input->text(), shown.chopped(2) + QStringLiteral("99"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.5"));
}

// The next Get pos is a new recording: the fields the user had put a target
// into show the incoming positions again, and a recorded point goes into both.
TEST_F(NavigationCommands, TheNextGetPosWritesBothFieldsAgain)
{
    WriteSettings("[positions]\r\nlatitude=45.5\r\nlongitude=9.25\r\n");
    ImageLoaderLoaded = true;
    MakeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Click(form->savepos_bt);
    driver.Fix(45.4642031, 9.1899823, 0, 0, 8.5f);
    form->Timer1Event();
    QTest::mouseClick(form->long_input, Qt::LeftButton);
    QTest::keyClick(form->long_input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->long_input, QStringLiteral("7.5"));
    form->Timer1Event();
    ASSERT_EQ(form->long_input->text(), QStringLiteral("7.5"));
    Click(form->stop_bt);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("7.5"));

    Click(form->savepos_bt);
    driver.Fix(45.4642031, 9.1899823, 0, 0, 8.5f);
    form->Timer1Event();
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.1899823"));
    Click(form->stop_bt);
    EXPECT_EQ(form->long_input->text(), QStringLiteral("7.5")) << "what the user typed is what goes back";

    Click(form->savepos_bt);
    driver.Fix(45.4642031, 9.1899823, 0, 0, 8.5f);
    form->Timer1Event();
    driver.Fix(45.4642052, 9.1899831, 0, 0, 1.0f);  // good enough: recorded
    form->Timer1Event();
    ASSERT_FALSE(GettingPosition);
    Click(form->stop_bt);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.4642052"));
    EXPECT_EQ(form->long_input->text(), QStringLiteral("9.1899831"));
    DestroyForm();
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "latitude", ""), "45.4642052");
    EXPECT_EQ(ini.ReadString("positions", "longitude", ""), "9.1899831");
}

// Get pos tapped again while a recording runs starts a new recording: a field
// the user has typed a target into shows the positions coming in again. The
// user's text is what that field holds before the new recording, so a
// recording that ends without a point gives it back, and the exit saves it;
// the field the user left alone still goes back to the target from before the
// first Get pos. A recorded point goes into both fields.
class GetPosAgainDuringGetPos : public GetPosWithTheUser, public ::testing::WithParamInterface<End> {};

TEST_P(GetPosAgainDuringGetPos, GivesBackTheTypedTargetAndSavesIt)
{
    const End end = GetParam();
    WriteSettings("[settaggi]\r\ncomport=7\r\n\r\n[positions]\r\nlatitude=45.5\r\nlongitude=9.5\r\n");
    ImageLoaderLoaded = true;  // the driver: its fixes are set by the test
    MakeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    Click(form->savepos_bt);
    ASSERT_TRUE(GettingPosition);
    UnsettledTick();
    TypeBetweenTicks(form->lat_input, QStringLiteral("46.5"), form->long_input);
    if (HasFatalFailure())
        return;

    Click(form->savepos_bt);  // Get pos again, the recording still running
    ASSERT_TRUE(GettingPosition);
    ASSERT_TRUE(GpsRunning);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("46.5")) << "nothing is written before a position comes";
    for (int tick = 0; tick < 2; ++tick) {
        UnsettledTick();
        EXPECT_EQ(form->lat_input->text(), IncomingLatitude()) << "the new recording shows what comes in";
        EXPECT_EQ(form->long_input->text(), IncomingLongitude());
    }

    // The second Get pos made both fields the recording's again: a recorded
    // point goes into both.
    EndAndExpectTarget(end, QStringLiteral("46.5"), QStringLiteral("9.5"), false, false);
}

INSTANTIATE_TEST_SUITE_P(Ends, GetPosAgainDuringGetPos,
                         ::testing::Values(End::Stop, End::Start, End::Exit, End::Recorded),
                         [](const ::testing::TestParamInfo<End>& info) {
                             return std::string(kEndNames[static_cast<int>(info.param)]);
                         });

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
        {"9.1, 45.4\n", '.', true, "45.4", "9.1"},
        {" 9.19 ,\t45.46 \r\n", '.', true, "45.46", "9.19"},
        {" 9.19 ,\t45.46 \r\n", ',', true, "45,46", "9,19"},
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
        form->MenuItem3->trigger();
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

// --- a paste into a target field

// A paste into LAT or LONG puts in the clipboard's text without the blanks,
// tabs, line ends and other control characters around it, as Paste position
// takes its numbers: at the cursor, in place of a selection.
struct FieldPasteCase {
    const char* name;
    bool longitude;  // the field pasted into
    const char* before;
    bool selectAll;  // Ctrl+A first; otherwise the cursor at the end
    const char* clipboard;
    const char* want;
};

class FieldPaste : public NavigationCommands {
protected:
    void ShowForm()
    {
        MakeForm();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    // The user clicks into the field and selects all of it or goes to its end.
    void PutCursor(TEdit* field, bool selectAll)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        if (selectAll)
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(field, Qt::Key_End);
    }
};

TEST_F(FieldPaste, CtrlVPastesTheClipboardTextTrimmed)
{
    const FieldPasteCase cases[] = {
        {"leading blank", true, "9.5", true, " 9.19", "9.19"},
        {"trailing CR LF", false, "45.5", true, "45.46\r\n", "45.46"},
        {"tabs and blanks", true, "9.5", true, " \t9.19\t ", "9.19"},
        {"control characters", false, "45.5", true, "\v\x01" "45.46\f\x1f", "45.46"},
        {"inner blanks stay", true, "9.5", true, " 9. 19 \n", "9. 19"},
        {"at the cursor", false, "45.", false, " 46\r\n", "45.46"},
        {"nothing to trim", true, "9.", false, "19", "9.19"},
        {"all blank over a selection", false, "45.5", true, " \t\r\n", ""},
        {"all blank at the cursor", true, "9.5", false, " \r\n", "9.5"},
    };
    ShowForm();
    for (const FieldPasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetTarget("45.5", "9.5");
        TEdit* field = c.longitude ? form->long_input : form->lat_input;
        TEdit* other = c.longitude ? form->lat_input : form->long_input;
        field->setText(QString::fromLatin1(c.before));
        QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        PutCursor(field, c.selectAll);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text().toStdString(), c.want);
        EXPECT_EQ(field->cursorPosition(), static_cast<int>(std::string(c.want).size())) << "after the pasted text";
        EXPECT_EQ(other->text().toStdString(), c.longitude ? "45.5" : "9.5");
    }
}

// Shift+Insert and the field's context menu paste as Ctrl+V does; the blanks
// the user types stay.
TEST_F(FieldPaste, EveryPasteCommandTrimsAndTypingDoesNot)
{
    enum class Way { CtrlV, ShiftInsert, ContextMenu };
    const std::pair<Way, const char*> ways[] = {
        {Way::CtrlV, "Ctrl+V"}, {Way::ShiftInsert, "Shift+Insert"}, {Way::ContextMenu, "context menu"}};
    ShowForm();
    for (const auto& [way, name] : ways) {
        for (TEdit* field : {form->lat_input, form->long_input}) {
            SCOPED_TRACE(std::string(name) + " " + field->objectName().toStdString());
            SetTarget("45.5", "9.5");
            QApplication::clipboard()->setText(QStringLiteral(" 9.19\r\n"));
            PutCursor(field, true);
            switch (way) {
            case Way::CtrlV:
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                break;
            case Way::ShiftInsert:
                QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
                break;
            case Way::ContextMenu: {
                const QPoint at(5, 5);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
                QApplication::sendEvent(field, &event);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr) << "the field's context menu";
                QAction* paste = nullptr;
                for (QAction* action : menu->actions()) {
                    if (action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Paste")))
                        paste = action;
                }
                ASSERT_NE(paste, nullptr);
                ASSERT_TRUE(paste->isEnabled());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
                ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
                break;
            }
            }
            EXPECT_EQ(field->text().toStdString(), "9.19");
        }
    }

    PutCursor(form->long_input, true);
    QTest::keyClicks(form->long_input, QStringLiteral(" 9.19 "));
    EXPECT_EQ(form->long_input->text().toStdString(), " 9.19 ") << "typing is taken as it is";
}

// A paste into a field while Get pos runs makes the field the user's, also
// when the trimmed text is the very position on show: the positions that come
// in afterwards stay out, STOP leaves it there and the exit saves it.
class FieldPasteDuringGetPos : public GetPosWithTheUser, public ::testing::WithParamInterface<bool> {};

TEST_P(FieldPasteDuringGetPos, IsTheUsersTarget)
{
    const bool theOneOnShow = GetParam();
    WriteSettings("[positions]\r\nlatitude=45.5\r\nlongitude=9.5\r\n");
    ImageLoaderLoaded = true;
    MakeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Click(form->savepos_bt);
    UnsettledTick();
    const QString pasted = theOneOnShow ? IncomingLongitude() : QStringLiteral("9.19");
    QApplication::clipboard()->setText(QStringLiteral(" ") + pasted + QStringLiteral("\r\n"));
    QTest::mouseClick(form->long_input, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->long_input->hasFocus(); }, 5000));
    QTest::keyClick(form->long_input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->long_input, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->long_input->text(), pasted);
    UnsettledTick();
    EXPECT_EQ(form->long_input->text(), pasted) << "the incoming position stays out";
    EXPECT_EQ(form->lat_input->text(), IncomingLatitude());
    Click(form->stop_bt);
    EXPECT_EQ(form->long_input->text(), pasted);
    EXPECT_EQ(form->lat_input->text(), QStringLiteral("45.5"));
    DestroyForm();
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "longitude", ""), pasted.toStdString());
    EXPECT_EQ(ini.ReadString("positions", "latitude", ""), "45.5");
}

INSTANTIATE_TEST_SUITE_P(Texts, FieldPasteDuringGetPos, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ThePositionOnShow" : "AnotherPosition");
                         });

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

// The layout shows the PHOTO button; the start-up hides it when the stored
// target has no photo.
TEST_F(NavigationCommands, PhotoButtonIsHiddenAtStartUpWhenTheTargetHasNoPhoto)
{
    WriteSettings("[positions]\r\nlatitude=45.464203\r\nlongitude=9.189982\r\n");
    files.service.AddFile(PhotoPath("4546420391899", ".jpg"));  // another place's photo
    MakeForm();
    EXPECT_FALSE(form->Image2->isVisibleTo(form));
}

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
