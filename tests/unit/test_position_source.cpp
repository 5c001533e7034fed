// Opening, polling and closing the position source, against a fake window, the
// scripted serial port, a fake driver library, the fake clock and registry
// files in a temporary program folder.

#include "gps/position_source.h"

#include "core/shared_state.h"
#include "gps/com_port.h"
#include "gps/fake_gps_driver.h"
#include "gps/reader_thread.h"
#include "gps/synchronize.h"
#include "platform/fake_clock.h"
#include "platform/fake_serial_ports.h"
#include "platform/program_folder.h"
#include "tools/nmea-sim/nmea_sim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nmeasim::Sentence;

// Builds one QCoreApplication on the first call and returns it on every later call; argc and argv
// are static because Qt needs them to stay valid for as long as the application object lives.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_position_source";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The window as the source sees it: everything it is asked is logged in order.
class FakeHost final : public PositionSourceHost {
public:
    // Logs the alert before running whileAlert, so whatever the callback triggers shows in the log
    // after the alert line, which the failing-close checks rely on.
    void Alert(const std::string& text) override
    {
        log.push_back("alert " + text);
        if (whileAlert)
            whileAlert(text);
    }
    bool English() const override { return english; }
    void ResetDisplay() override { log.push_back("reset"); }
    // Logs only real changes: enabling a timer that is already on, or disabling one that is off,
    // leaves the log untouched, which is how a started timer is told apart from one left running.
    void SetTimerEnabled(bool enabled) override
    {
        if (enabled && !timerOn)
            log.push_back("timer on");
        if (!enabled && timerOn)
            log.push_back("timer off");
        timerOn = enabled;
    }
    // Throws instead of answering when portTextThrows is set; the serial-failure table uses this
    // to reach the "Failed opening COMPort" message.
    std::string ComPortText() const override
    {
        if (portTextThrows)
            throw std::runtime_error("no port text");
        return port;
    }
    void PlaySoundCue(const std::string& name) override { log.push_back("sound " + name); }

    bool english = true;
    bool timerOn = false;
    bool portTextThrows = false;
    // With the default text "7" the serial open asks the fake for com7:, the name the open checks
    // expect.
    std::string port = "7";
    std::vector<std::string> log;
    // Runs while an alert is on screen, as a command tapped meanwhile would.
    std::function<void(const std::string&)> whileAlert;
};

using Log = std::vector<std::string>;

class PositionSource : public ::testing::Test {
protected:
    // Points the program folder at the temporary directory, where Registry writes registry.txt,
    // and installs the fake serial ports only after the shared state has been reset.
    void SetUp() override
    {
        App();
        ASSERT_TRUE(folder.isValid());
        platform::SetProgramFolderForTesting(folder.path().toStdString());
        ResetSharedState();
        platform::SetSerialPorts(&port);
    }
    // Shuts the source down while the fake ports are still installed, so a port or reader left
    // behind is closed against the fake before it is removed; the shared state is then reset for
    // the next test.
    void TearDown() override
    {
        ShutdownGps(host);
        platform::SetSerialPorts(nullptr);
        platform::SetProgramFolderForTesting("");
        ResetSharedState();
    }
    // Replaces the whole registry.txt with text; Truncate keeps content from an earlier, longer
    // write from surviving.
    void Registry(const std::string& text)
    {
        QFile file(folder.path() + QStringLiteral("/registry.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    // Selects the driver path before the driver library is loaded, so the load happens in driver
    // mode.
    void DriverMode()
    {
        UseGpsApi = true;
        LoadGpsApi();
    }

    QTemporaryDir folder;
    platform::ScopedFakeClock clock;
    platform::FakeSerialPorts port;
    gpsfake::FakeGpsDriver driver;
    FakeHost host;
};

// --- the two opens

TEST_F(PositionSource, GetPosWhileRunningOnlySwitchesToRecording)
{
    // A source already running with its timer on: Get pos only asks for recording and resets
    // RadarFrame from 7 to 1, leaving fix quality, position, the log and the port alone.
    GpsRunning = true;
    host.timerOn = true;
    RadarFrame = 7;
    FixQuality = 44;
    CurLat = 1.5;
    StartGetPosition(host);
    EXPECT_TRUE(GettingPosition);
    EXPECT_EQ(RadarFrame, 1);
    EXPECT_TRUE(host.log.empty()) << "no message, no sound, the running timer untouched";
    EXPECT_EQ(FixQuality, 44);
    EXPECT_EQ(CurLat, 1.5);
    EXPECT_TRUE(port.Calls().empty());
}

TEST_F(PositionSource, GetPosWhileRunningWithTheTimerOffPollsAgain)
{
    // As after a refused driver close: the source runs, nothing polls it.
    GpsRunning = true;
    // The timer starts although the source is not reopened: SetTimerEnabled logs "timer on"
    // because the timer was off.
    StartGetPosition(host);
    EXPECT_TRUE(GettingPosition);
    EXPECT_EQ(host.log, (Log{"timer on"}));
}

TEST_F(PositionSource, StartWhileRunningOnlyTurnsTheTimerOn)
{
    // In driver mode with the source marked running, START only enables the timer; the fake driver
    // records no open.
    DriverMode();
    GpsRunning = true;
    OpenGpsForNavigation(host);
    EXPECT_EQ(host.log, (Log{"timer on"})) << "no open, no start cue";
    EXPECT_EQ(driver.opens, 0);
}

TEST_F(PositionSource, DriverOpenTellsTheUserAndStartsTheTimer)
{
    DriverMode();
    // The first open plays the start cue, says GPS opened and starts the timer; the second half
    // marks the source closed by hand and switches to Italian, and Get pos then shows the same
    // English text without a cue.
    OpenGpsForNavigation(host);
    EXPECT_EQ(host.log, (Log{"sound sounds\\start.WAV", "alert GPS opened...", "timer on"}));
    EXPECT_TRUE(GpsRunning);

    host.log.clear();
    host.timerOn = false;
    GpsRunning = false;
    host.english = false;
    StartGetPosition(host);
    EXPECT_EQ(host.log, (Log{"alert GPS opened...", "timer on"})) << "no cue when recording; one text only";
    EXPECT_TRUE(GettingPosition);
}

TEST_F(PositionSource, RefusedDriverOpenAsksTheRegistryWhetherTheDriverIsOn)
{
    struct Case {
        const char* registry;  // null: no registry file
        bool english;
        const char* message;
    };
    // Each pass writes this key header followed by the case's value line; only the unquoted
    // IsEnabled = 0 adds the suffix, in English for both languages, while a quoted "0", a 1,
    // another value name or no file add nothing.
    const std::string key = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\n";
    const std::string english = "Failed open GPS. Check settings of your device";
    const std::string italian = "Fallita apertura GPS. Controlla i settings del dispositivo";
    const std::string suffix = " maybe GPS not enabled";
    const std::vector<Case> cases = {
        {nullptr, true, ""},
        {"IsEnabled = 0\n", true, " maybe GPS not enabled"},
        {"IsEnabled = 0\n", false, " maybe GPS not enabled"},
        {"IsEnabled = 1\n", true, ""},
        {"IsEnabled = \"0\"\n", true, ""},
        {"Other = 0\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registry ? c.registry : "no file");
        // Removed first so a file from the previous case is not read by a case that expects none.
        QFile::remove(folder.path() + QStringLiteral("/registry.txt"));
        if (c.registry)
            Registry(key + c.registry);
        DriverMode();
        driver.openResult = nullptr;
        // A fresh host per pass clears the log, the timer flag and any callback left from the
        // previous case.
        host = FakeHost{};
        host.english = c.english;
        GpsRunning = false;
        OpenGpsForNavigation(host);
        const std::string message = (c.english ? english : italian) + c.message;
        // The failed open ends with the reset only: the timer is never enabled and the driver's
        // close is never called.
        EXPECT_EQ(host.log, (Log{"sound sounds\\start.WAV", "alert " + message, "reset"}))
            << "no \"Failed closing GPS!\": no device was opened";
        EXPECT_FALSE(GpsRunning);
        EXPECT_FALSE(host.timerOn);
        EXPECT_EQ(driver.closes, 0);
    }
}

TEST_F(PositionSource, WithoutTheDriverKeyTheSwitchIsReadOnTheRootKey)
{
    // The key cannot be opened, so the value is looked for on the root itself.
    Registry("[HKEY_LOCAL_MACHINE]\nIsEnabled = 0\n");
    DriverMode();
    driver.openResult = nullptr;
    StartGetPosition(host);
    EXPECT_EQ(host.log.front(), "alert Failed open GPS. Check settings of your device maybe GPS not enabled");
}

TEST_F(PositionSource, MissingDriverLibraryFailsTheOpenAndClosesSilently)
{
    // The library is marked absent before it is loaded, so the open fails without one call into
    // the driver; Get pos plays no start cue.
    driver.present = false;
    DriverMode();
    StartGetPosition(host);
    EXPECT_EQ(host.log, (Log{"alert Failed open GPS. Check settings of your device", "reset"}));
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(GettingPosition);
    EXPECT_EQ(driver.Calls(), 0);
}

TEST_F(PositionSource, SerialOpenStartsTheReaderAndTheTimer)
{
    // Two passes: the second opens again after the first one's silent stop, with the reader still
    // held from the first pass.
    for (const bool english : {true, false}) {
        host = FakeHost{};
        host.english = english;
        StartGetPosition(host);
        EXPECT_EQ(host.log, (Log{english ? "alert SetupCOMPort OK receiving data..."
                                         : "alert SetupCOMPort OK sto ricevendo i dati...",
                                 "timer on"}));
        EXPECT_TRUE(GpsRunning);
        EXPECT_TRUE(port.IsOpen());
        EXPECT_EQ(port.OpenedName(), u"com7:");
        ASSERT_NE(GpsThread, nullptr);
        EXPECT_EQ(GpsThread->RunState(), TMyThread::TRunState::Running);

        // The silent stop holds the reader before the port goes.
        host.log.clear();
        CloseGps(host);
        EXPECT_EQ(host.log, (Log{"timer off", "reset"}));
        EXPECT_FALSE(GpsRunning);
        EXPECT_FALSE(port.IsOpen());
        ASSERT_NE(GpsThread, nullptr) << "the reader is kept for the next open";
        EXPECT_EQ(GpsThread->RunState(), TMyThread::TRunState::Held);
    }
}

TEST_F(PositionSource, SerialOpenFailuresTellWhichStepFailed)
{
    struct Case {
        const char* name;
        bool navigation;
        std::string portText;
        bool failSetup;
        bool textThrows;
        const char* message;
    };
    // Port text "8" makes the source ask for com8:, while failSetupComm refuses the set-up; for a
    // refused set-up only START reports "Problem setting COMPort", Get pos reports the opening
    // text. English messages are expected with the host in Italian.
    const Case cases[] = {
        {"port not there, Get pos", false, "8", false, false, "Problem opening COMPort"},
        {"port not there, START", true, "8", false, false, "Problem opening COMPort"},
        {"set-up refused, Get pos", false, "7", true, false, "Problem opening COMPort"},
        {"set-up refused, START", true, "7", true, false, "Problem setting COMPort"},
        {"error while opening", true, "7", false, true, "Failed opening COMPort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost{};
        host.english = false;  // these texts exist in English only
        host.port = c.portText;
        host.portTextThrows = c.textThrows;
        port.failSetupComm = c.failSetup;
        if (c.navigation)
            OpenGpsForNavigation(host);
        else
            StartGetPosition(host);
        Log expected;
        if (c.navigation)
            expected.push_back("sound sounds\\start.WAV");
        expected.push_back(std::string("alert ") + c.message);
        expected.push_back("reset");
        EXPECT_EQ(host.log, expected) << "one message, no second one from the close";
        EXPECT_FALSE(GpsRunning);
        EXPECT_FALSE(host.timerOn);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(GpsThread, nullptr) << "no reader for a port that never opened";
    }
}

// --- the closes

TEST_F(PositionSource, RefusedDriverCloseKeepsTheSourceRunningUntilStopSucceeds)
{
    DriverMode();
    OpenGpsForNavigation(host);
    // Any result other than ERROR_SUCCESS counts as refused: the close stops the timer and resets
    // the display, reports the failure and keeps GpsRunning set.
    driver.closeResult = 1;
    host.log.clear();
    CloseGps(host);
    EXPECT_EQ(host.log, (Log{"timer off", "reset", "alert Failed closing GPS!"}));
    EXPECT_TRUE(GpsRunning);

    host.log.clear();
    // With the timer already off, STOP cannot log "timer off"; the refused close again leaves the
    // source running.
    StopGps(host);
    EXPECT_EQ(host.log, (Log{"reset", "alert Failed closing GPS!"})) << "no cue and no stop message";
    EXPECT_TRUE(GpsRunning);

    // START in that state polls the open device again; STOP then closes it.
    host.log.clear();
    OpenGpsForNavigation(host);
    EXPECT_EQ(host.log, (Log{"timer on"}));
    driver.closeResult = gpsapi::ERROR_SUCCESS;
    host.log.clear();
    StopGps(host);
    EXPECT_EQ(host.log, (Log{"timer off", "reset", "sound sounds\\stop.wav", "alert COMPort closed!"}));
    EXPECT_FALSE(GpsRunning);
}

TEST_F(PositionSource, AnErrorWhileClosingIsReportedAndTheCloseCompletes)
{
    DriverMode();
    StartGetPosition(host);
    // A close that throws is reported with the Italian text even for an English host, and the
    // source and recording are still marked stopped.
    driver.closeThrows = true;
    host.log.clear();
    CloseGps(host);
    EXPECT_EQ(host.log, (Log{"timer off", "reset", "alert errore in chiusura GPS"}));
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(GettingPosition);
    driver.closeThrows = false;
}

// The alert of a failing close lets other commands run before the source is
// marked stopped; a Get pos tapped then must not leave a timer polling nothing.
TEST_F(PositionSource, GetPosDuringTheAlertOfAFailingCloseLeavesTheTimerOff)
{
    struct Case {
        const char* what;
        void (*close)(PositionSourceHost&);
    };
    for (const Case& c : {Case{"CloseGps", &CloseGps}, Case{"StopGps", &StopGps}}) {
        SCOPED_TRACE(c.what);
        DriverMode();
        OpenGpsForNavigation(host);
        ASSERT_TRUE(host.timerOn);
        driver.closeThrows = true;
        int tapped = 0;
        // Acts as a Get pos tapped while the failure alert is shown; the text filter keeps other
        // alerts from triggering it, and RadarFrame is set to 6 so its reset to 1 proves the tap
        // reached StartGetPosition.
        host.whileAlert = [&](const std::string& text) {
            if (text != "errore in chiusura GPS")
                return;
            ++tapped;
            RadarFrame = 6;
            StartGetPosition(host);
        };
        c.close(host);
        host.whileAlert = nullptr;
        driver.closeThrows = false;
        EXPECT_EQ(tapped, 1);
        EXPECT_FALSE(GpsRunning);
        EXPECT_FALSE(host.timerOn) << "no timer on a closed source";
        EXPECT_TRUE(GettingPosition) << "the tap still asks for recording";
        EXPECT_EQ(RadarFrame, 1);

        // The next Get pos opens the source again and polls it.
        host.log.clear();
        StartGetPosition(host);
        EXPECT_EQ(host.log, (Log{"alert GPS opened...", "timer on"}));
        // Closes the reopened source and clears the timer flag and shared state so the next case
        // starts from a closed source.
        ShutdownGps(host);
        host.timerOn = false;
        ResetSharedState();
    }
}

TEST_F(PositionSource, StopWithTheSourceOffOnlyStopsTheTimerAndTheRecording)
{
    host.timerOn = true;
    GettingPosition = true;
    StopGps(host);
    EXPECT_EQ(host.log, (Log{"timer off"}));
    EXPECT_FALSE(GettingPosition);
}

TEST_F(PositionSource, StopSaysThePortClosedInBothModesAndLanguages)
{
    for (const bool driverMode : {false, true}) {
        for (const bool english : {true, false}) {
            // Four passes, each mode with each language; every StopGps closes what its pass opened
            // so the next open starts from a closed source.
            SCOPED_TRACE(std::string(driverMode ? "driver " : "COM ") + (english ? "English" : "Italian"));
            UseGpsApi = driverMode;
            if (driverMode)
                LoadGpsApi();
            host = FakeHost{};
            host.english = english;
            StartGetPosition(host);
            host.log.clear();
            StopGps(host);
            EXPECT_EQ(host.log, (Log{"timer off", "reset", "sound sounds\\stop.wav",
                                     english ? "alert COMPort closed!" : "alert COMPort chiusa!"}));
            EXPECT_FALSE(GpsRunning);
            EXPECT_FALSE(GettingPosition);
        }
    }
}

TEST_F(PositionSource, ShutdownEndsTheReaderAfterClosingThePortAndSaysNothing)
{
    StartGetPosition(host);
    ASSERT_NE(GpsThread, nullptr);
    host.log.clear();
    // Shutdown turns the timer off without any message, closes the port and ends the reader,
    // leaving GpsThread null, unlike CloseGps, which keeps a held reader.
    ShutdownGps(host);
    EXPECT_EQ(host.log, (Log{"timer off"}));
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(GpsThread, nullptr);
}

TEST_F(PositionSource, ShutdownInDriverModeClosesTheDeviceAndEndsAReaderLeftFromThePort)
{
    StartGetPosition(host);
    CloseGps(host);  // the reader is held
    ASSERT_NE(GpsThread, nullptr);
    // The driver open that follows leaves the serial reader held; shutdown must end it as well as
    // close the device exactly once.
    DriverMode();
    StartGetPosition(host);
    ShutdownGps(host);
    EXPECT_EQ(GpsThread, nullptr);
    EXPECT_EQ(driver.closes, 1);
    EXPECT_EQ(hGpsDevice, nullptr);
}

TEST_F(PositionSource, TheNextSerialOpenLetsTheHeldReaderRunAgain)
{
    StartGetPosition(host);
    CloseGps(host);
    // Kept so the next open can be checked to reuse this same object; CreateFileW is logged once
    // per serial open, two in all here.
    TMyThread* const reader = GpsThread;
    host.port = "7";
    OpenGpsForNavigation(host);
    EXPECT_EQ(GpsThread, reader) << "the held reader runs again; no second one";
    EXPECT_EQ(GpsThread->RunState(), TMyThread::TRunState::Running);
    EXPECT_EQ(port.CountCalls("CreateFileW"), 2u);
}

// --- the reader and the port

// Serves the reader's per-pass requests here, as the window's idle handler
// does, until `done` holds (false after a generous bound).
bool ServeUntil(const std::function<bool()>& done)
{
    // The bound is on the real steady clock, not the fixture's fake one; CheckSynchronize runs any
    // request the reader has queued, about every millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(PositionSource, EveryCloseHoldsAReaderThatIsReadingBeforeThePortCloses)
{
    // The reader stays inside its read until it is asked to hold or the port
    // is closed under it. Static: the reader may outlive a failed check here.
    static std::atomic<bool> reading{false};
    // Runs inside each fake read on the reader's thread and keeps the read from returning until a
    // hold is requested, the port is closed during the read, or 20 s pass; the close count taken
    // on entry tells a close under the read apart.
    port.duringRead = [&] {
        reading = true;
        const int closes = port.ClosesWhileReading();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!GpsThread->HoldRequested() && port.ClosesWhileReading() == closes &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    struct Case {
        const char* name;
        void (*close)(PositionSourceHost&);
    };
    const Case cases[] = {{"silent stop", &CloseGps}, {"STOP", &StopGps}, {"shutdown", &ShutdownGps}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reading = false;
        OpenGpsForNavigation(host);
        ASSERT_TRUE(GpsRunning);
        ASSERT_TRUE(ServeUntil([&] { return reading.load(); })) << "the reader never read";
        // An unchanged count after the close means the reader was held before the port closed.
        const int closes = port.ClosesWhileReading();
        c.close(host);
        EXPECT_EQ(port.ClosesWhileReading(), closes) << "the port was closed under a read";
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(GpsRunning);
    }
    // The last case is the shutdown, which ends the reader and clears GpsThread.
    EXPECT_EQ(GpsThread, nullptr);
}

TEST_F(PositionSource, EverySerialOpenClosesAPortLeftOpenFirst)
{
    for (const bool navigation : {false, true}) {
        SCOPED_TRACE(navigation ? "START" : "Get pos");
        // A port that an earlier use left open: the device is still held.
        ASSERT_TRUE(OpenCOMPort("com7"));
        const std::size_t callsBefore = port.Calls().size();
        if (navigation)
            OpenGpsForNavigation(host);
        else
            StartGetPosition(host);
        EXPECT_TRUE(GpsRunning);
        EXPECT_TRUE(port.IsOpen());
        const std::vector<std::string> calls = port.Calls();
        // The three calls right after those already logged must purge and close the old handle
        // before the new open.
        ASSERT_GE(calls.size(), callsBefore + 3);
        const std::vector<std::string> opening(calls.begin() + std::ptrdiff_t(callsBefore),
                                               calls.begin() + std::ptrdiff_t(callsBefore) + 3);
        EXPECT_EQ(opening, (std::vector<std::string>{"PurgeComm", "CloseHandle", "CreateFileW"}));
        // Closes this pass's port so the next pass again starts from an explicit OpenCOMPort.
        StopGps(host);
    }
}

// --- the COM poll

TEST(ParseNmeaData, OverwritesTheSharedValuesWhateverTheTextHolds)
{
    // Worked numbers: 4527.852 N is 45 degrees plus 27.852/60, giving 45.4642; 00911.400 E is 9
    // plus 11.4/60, giving 9.19; a speed of 1.0 knot is expected as 1.852.
    const std::string rmc = Sentence("GPRMC,120000,A,4527.852,N,00911.400,E,1.0,271.5,170526,,,A");
    const std::string gsa = Sentence("GPGSA,A,3,02,05,09,12,,,,,,,,,1.6,1.0,1.3");
    struct Case {
        const char* name;
        std::string text;
        double lat, lon, course, speed;
        int quality;
    };
    const Case cases[] = {
        {"empty", "", 0, 0, 0, 0, 0},
        {"RMC only", rmc, 45.4642, 9.19, 271.5, 1.852, 0},
        {"RMC and GSA", gsa + rmc, 45.4642, 9.19, 271.5, 1.852, 50},
        {"GSA only", gsa, 0, 0, 0, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with values no case expects, so a field left unwritten would fail: even the empty
        // text must set every value to 0, and RMC alone sets quality to 0.
        FixQuality = 33;
        Heading = 12;
        Speed = 7;
        double lat = -1;
        double lon = -1;
        ParseNmeaData(c.text, lat, lon);
        EXPECT_NEAR(lat, c.lat, 1e-9);
        EXPECT_NEAR(lon, c.lon, 1e-9);
        EXPECT_DOUBLE_EQ(Heading, c.course);
        EXPECT_DOUBLE_EQ(Speed, c.speed);
        EXPECT_EQ(FixQuality, c.quality);
    }
}

// Each test gets a fresh shared state and a reader object whose slot LatestNmeaText reads; the
// destructor deletes it and clears GpsThread so no later test sees it. The fake clock starts at
// 5000 unless a subclass passes another start.
class LatestText : public ::testing::Test {
protected:
    explicit LatestText(std::uint32_t start = 5000) : clock(start)
    {
        ResetSharedState();
        GpsThread = new TMyThread();  // never started: only its slot is used
    }
    ~LatestText() override
    {
        delete GpsThread;
        GpsThread = nullptr;
    }
    platform::ScopedFakeClock clock;
};

TEST_F(LatestText, ReadLeavesTheTextAndTakeEmptiesTheSlot)
{
    GpsThread->StoreNmeaBuffer("$GPRMC,1");
    // Reading with false leaves the text in place, so repeated reads agree; taking with true
    // returns it and empties the slot.
    EXPECT_EQ(LatestNmeaText(false), "$GPRMC,1");
    EXPECT_EQ(LatestNmeaText(false), "$GPRMC,1");
    EXPECT_EQ(LatestNmeaText(true), "$GPRMC,1");
    EXPECT_EQ(LatestNmeaText(false), "");
}

TEST(LatestTextWithoutReader, IsEmpty)
{
    ResetSharedState();
    // With GpsThread cleared by the reset, both modes return empty text.
    EXPECT_EQ(LatestNmeaText(false), "");
    EXPECT_EQ(LatestNmeaText(true), "");
}

TEST_F(LatestText, AStaleTextCountsAsNoUpdateAndIsTakenOut)
{
    // The reader's longest read plus one tick.
    EXPECT_EQ(NmeaTextStaleAfterMs, LongestReadMs + 1000u);
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "take" : "read");
        GpsThread->StoreNmeaBuffer("$GPRMC,fresh");
        // Aged exactly NmeaTextStaleAfterMs the text is still returned, so only an age above the
        // limit counts as stale.
        clock.clock.Advance(NmeaTextStaleAfterMs);
        EXPECT_EQ(LatestNmeaText(take), "$GPRMC,fresh") << "just within its time";

        GpsThread->StoreNmeaBuffer("$GPRMC,old");
        // One millisecond past the limit: the text is dropped from the slot even on a plain read,
        // so later polls stop returning it too.
        clock.clock.Advance(NmeaTextStaleAfterMs + 1);
        EXPECT_EQ(LatestNmeaText(take), "");
        EXPECT_EQ(GpsThread->ReadNmeaBuffer(), "") << "taken out, so the following ticks miss too";
    }
}

class LatestTextAcrossTheWrap : public LatestText {
protected:
    // Starts 256 ms before the 32-bit tick count wraps.
    LatestTextAcrossTheWrap() : LatestText(0xFFFFFF00u) {}
};

TEST_F(LatestTextAcrossTheWrap, AgesRightAcrossTheWrapOfTheTickCount)
{
    GpsThread->StoreNmeaBuffer("$GPGSA,1");
    clock.clock.Advance(0x200);  // past 2^32
    // The tick count now reads 256, yet the unsigned difference from 0xFFFFFF00 gives an age of
    // 512 ms, well within the limit.
    EXPECT_EQ(LatestNmeaText(false), "$GPGSA,1");
    clock.clock.Advance(NmeaTextStaleAfterMs);
    // The age is now 512 ms plus the limit, beyond it, so the text is stale.
    EXPECT_EQ(LatestNmeaText(false), "");
}

}  // namespace
