// The whole road, end to end: the real main window (offscreen) records a
// position and guides a simulated walker back to a target, in COM mode through
// a pseudo-terminal fed by nmea-sim and in driver mode through a real gpsd fed
// by gpsfake. One table of scenarios runs in both modes.
//
// The test is the clock: each step delivers one second of the walk to the
// source, waits until the program's source holds exactly that second, then
// runs one tick of the update by hand (the window's own timer is muted). In
// COM mode the fake clock stands for time, one tick a second.
#include "tests/support/free_port.h"
#include "tests/gui/form1_fixture.h"

#include "core/geodesy.h"
#include "gps/fix_quality.h"
#include "gps/gps_api.h"
#include "gps/position_source.h"
#include "gps/reader_thread.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/fake_sound.h"
#include "platform/sound.h"
#include "tools/nmea-sim/walk.h"

#include <GeographicLib/Geodesic.hpp>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment(WindowTestStartUp));

// Lets the window's queued work run (the reader's per-pass requests among it)
// until done() holds; false when it never did within the limit.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = 30s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(200us);
    }
    return true;
}

const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);

// ---------------------------------------------------------------------------
// The two ways a walk reaches the program.

class Receiver {
public:
    virtual ~Receiver() = default;
    // Before the window is made: the program folder, the settings and whatever
    // the mode needs.
    virtual void Prepare(const std::string& folder) = 0;
    // Sends second k of the walk (nothing for a silent second).
    virtual void Send(int k) = 0;
    // Waits until the program's source holds second k (a second that was sent).
    virtual bool Holds(int k) = 0;
    // Waits until the source has nothing fresh to give any more; `tick` runs
    // one tick of the update with the time that passes meanwhile.
    virtual void Quiet(const std::function<void()>& tick) = 0;
    virtual const char* Name() const = 0;
};

// COM mode: nmea-sim's pseudo-terminal as the receiver on port 7.
// The reader's passes take real time here, as they do in use. On the bare fake
// clock a read that meets no bytes would end on its quiet period at once; a
// burst that the pseudo-terminal hands over in two pieces (as a loaded machine
// does) would then end one read on its RMC and GSA and, at once, another on
// the rest of the burst alone, which replaces the first before the tick takes
// it. A receiver that sends a burst a second never leaves such a silence.
// The window's own sleeps (the alert's second) stay on the fake clock.
class PacedClock final : public platform::Clock {
public:
    explicit PacedClock(platform::FakeClock& time) : time_(time), gui_(std::this_thread::get_id()) {}
    std::uint32_t TickCount() override { return time_.TickCount(); }
    void Sleep(std::uint32_t ms) override
    {
        time_.Sleep(ms);
        if (std::this_thread::get_id() != gui_)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    platform::FakeClock& time_;
    std::thread::id gui_;
};

class PtyReceiver final : public Receiver {
public:
    PtyReceiver(const nmeasim::Walk& walk, platform::FakeClock& clock) : walk_(walk), clock_(clock) {}
    ~PtyReceiver() override
    {
        if (!link_.empty())
            unlink(link_.c_str());
    }
    void Prepare(const std::string& folder) override
    {
        std::filesystem::create_directories(folder + "/dev");
        link_ = folder + "/dev/com7";
        ASSERT_EQ(symlink(pty_.SlavePath().c_str(), link_.c_str()), 0);
        ImageLoaderLoaded = false;  // an older handheld: no driver mode
    }
    void Send(int k) override
    {
        const std::string burst = walk_.BurstAt(k);
        if (!burst.empty()) {
            ASSERT_TRUE(pty_.Send(burst, 0));
        }
    }
    bool Holds(int k) override
    {
        // The parser takes a text's first RMC: that one must be second k's.
        const std::string rmc = "$GPRMC," + Clock(k);
        return Eventually([&] {
            if (GpsThread == nullptr)
                return false;
            const std::string text = GpsThread->ReadNmeaBuffer();
            const std::size_t first = text.find("$GPRMC,");
            return first != std::string::npos && first == text.find(rmc);
        });
    }
    void Quiet(const std::function<void()>& tick) override
    {
        // The reader keeps its last text; time goes on a second a tick.
        clock_.Advance(PollIntervalMs);
        tick();
    }
    const char* Name() const override { return "COM"; }

private:
    std::string Clock(int k) const
    {
        const std::uint32_t s = walk_.At(k).secondOfDay % 86400;
        char text[16];
        std::snprintf(text, sizeof text, "%02u%02u%02u", s / 3600, s / 60 % 60, s % 60);
        return text;
    }
    const nmeasim::Walk& walk_;
    platform::FakeClock& clock_;
    nmeasim::Pty pty_;
    std::string link_;
};

// The folder of this test's executable, where the gpsapi module reads registry.txt.
std::string ExecutableFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

// Driver mode: gpsfake replays the walk into its own gpsd, one second per
// line typed at its prompt, and registry.txt points the gpsapi module there.
class GpsdReceiver final : public Receiver {
public:
    explicit GpsdReceiver(const nmeasim::Walk& walk, int seconds) : walk_(walk), seconds_(seconds), loader_(QM_PROGRAM_DIR) {}
    ~GpsdReceiver() override
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            std::remove(("/tmp/gpsfake-" + std::to_string(pid_) + ".sock").c_str());
        }
        if (step_ >= 0)
            close(step_);
        if (prompt_ >= 0)
            close(prompt_);
        std::filesystem::remove(ExecutableFolder() + "registry.txt");
        std::filesystem::remove(log_);
        platform::SetModuleLoader(nullptr);
    }
    void Prepare(const std::string& folder) override
    {
        log_ = folder + "/walk.nmea";
        // gpsd hands a report only to the clients that watch at that moment, and
        // the program's connection starts watching a little after its open
        // returns. So the log starts with a lead-in: second 0 of the walk
        // again and again under earlier clocks.
        std::string log = nmeasim::GpsfakeLog(walk_, seconds_, 0.0);
        const std::size_t body = log.find('\n', log.find("Delay-Cookie")) + 1;
        std::string leadIn;
        for (int i = kLeadIn; i > 0; --i) {
            nmeasim::Fix standing = walk_.At(0);
            standing.secondOfDay -= static_cast<std::uint32_t>(i);
            leadIn += nmeasim::Burst(standing) + "@";
        }
        log.insert(body, leadIn);
        std::ofstream(log_, std::ios::binary) << log;
        const int port = FreePort();
        std::ofstream(ExecutableFolder() + "registry.txt")
            << "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver\\gpsd]\n"
            << "Host = \"127.0.0.1\"\nPort = " << port << "\n";
        Start(port);
        platform::SetModuleLoader(&loader_);
        ImageLoaderLoaded = true;  // a newer handheld: driver mode
    }
    void Send(int k) override
    {
        // gpsfake asks before each second of the log, in order. Before the
        // walk, the lead-in plays until the program hears it.
        ASSERT_EQ(k, next_) << "the log is replayed in order";
        if (k == 0) {
            int played = 0;
            bool heard = false;
            while (!heard && played < kLeadIn) {
                ASSERT_EQ(write(step_, "\n", 1), 1);
                ++played;
                heard = Eventually([&] { return Has(0); }, 2s);
            }
            ASSERT_TRUE(heard) << "the program never heard gpsd";
            for (; played < kLeadIn; ++played)
                ASSERT_EQ(write(step_, "\n", 1), 1);
        }
        ASSERT_EQ(write(step_, "\n", 1), 1);
        ++next_;
    }
    bool Holds(int k) override
    {
        return Eventually([&] { return Has(k); });
    }
    void Quiet(const std::function<void()>& tick) override
    {
        // The driver gives its last fix while it is young enough (the poll's
        // maximum age); the test waits until it no longer does.
        if (!quietSeen_) {
            ASSERT_TRUE(Eventually([] { return !PollGpsApi(); }, 40s)) << "the fix never aged";
            quietSeen_ = true;
        }
        tick();
    }
    const char* Name() const override { return "driver"; }

private:
    static constexpr int kLeadIn = 10;

    // The driver gives second k: its position, speed and fix quality.
    bool Has(int k) const
    {
        const nmeasim::Fix fix = walk_.At(k);
        return PollGpsApi() && std::fabs(CurLat - nmeasim::AsSent(fix.lat)) < 1e-8 &&
               std::fabs(CurLon - nmeasim::AsSent(fix.lon)) < 1e-8 &&
               std::fabs(Speed - fix.speedKnots * 1.852) < 0.01 && FixQuality == FixQualityFromHdop(fix.hdop);
    }

    void Start(int port)
    {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        // Orphans (gpsd, once gpsfake is gone) come back here to be reaped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::string portText = std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(in[1]);
            close(out[0]);
            execlp("gpsfake", "gpsfake", "-1", "-i", "-q", "-P", portText.c_str(), log_.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        setpgid(pid_, pid_);
        close(in[0]);
        close(out[1]);
        step_ = in[1];
        prompt_ = out[0];
        // gpsfake prompts for the first second once gpsd runs with the device.
        std::string said;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (said.find("line 1:") == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{prompt_, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buffer[4096];
                const ssize_t n = read(prompt_, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                said.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ASSERT_NE(said.find("line 1:"), std::string::npos) << "gpsfake did not start: " << said;
        // Later prompts are not read; they are small and the pipe holds them.
        fcntl(prompt_, F_SETFL, O_NONBLOCK);
    }

    const nmeasim::Walk& walk_;
    int seconds_;
    platform::DlopenLoader loader_;
    std::string log_;
    pid_t pid_ = -1;
    int step_ = -1;
    int prompt_ = -1;
    int next_ = 0;
    bool quietSeen_ = false;
};

enum class Mode { Com, Driver };

// ---------------------------------------------------------------------------

struct Expectation {
    double metres;     // GeographicLib from the position as sent to the target
    int picture;       // compass picture of the true relative bearing
};

class WalkE2E : public Form1Fixture {
public:
    // The scenarios below drive the window and read the display.
    using Form1Fixture::form;
    using Form1Fixture::SettingsPath;

    // The walk of the scenarios: north-east from Milan's centre, 400 m.
    static nmeasim::WalkPlan Plan(int settleSeconds, std::vector<nmeasim::Dropout> dropouts = {})
    {
        nmeasim::WalkPlan plan;
        plan.track = nmeasim::StraightTrack({45.4642, 9.19}, 45, 400);
        plan.settleSeconds = settleSeconds;
        plan.dropouts = std::move(dropouts);
        return plan;
    }

    void Begin(Mode mode, nmeasim::WalkPlan plan, int seconds = 120)
    {
        walk.emplace(std::move(plan));
        platform::SetSoundPlayer(&sounds);
        if (mode == Mode::Com) {
            paced.emplace(clock.clock);
            platform::SetClock(&*paced);
            receiver = std::make_unique<PtyReceiver>(*walk, clock.clock);
        }
        else
            receiver = std::make_unique<GpsdReceiver>(*walk, seconds);
        receiver->Prepare(folder.path().toStdString());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        CreateForm();
        ASSERT_EQ(UseGpsApi.load(), mode == Mode::Driver);
        // The test runs the ticks itself, one per second of the walk.
        form->Timer1->blockSignals(true);
    }

    void TearDown() override
    {
        DestroyForm();
        RunExitProcs();  // the gpsapi module goes before its loader
        receiver.reset();
        if (paced) {
            platform::SetClock(&clock.clock);
            paced.reset();
        }
        platform::SetSoundPlayer(nullptr);
        Form1Fixture::TearDown();
    }

    void Tick() { form->Timer1Timer(form->Timer1); }

    // Second k reaches the source, then one tick.
    void Step(int k)
    {
        receiver->Send(k);
        ASSERT_TRUE(receiver->Holds(k)) << receiver->Name() << ": second " << k << " never reached the program";
        Tick();
    }

    void TypeTarget(double lat, double lon)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.7f", lat);
        form->lat_input->setText(text);
        std::snprintf(text, sizeof text, "%.7f", lon);
        form->long_input->setText(text);
    }

    // A target 60 m to the right of where the walker is after `second` s.
    void TargetBeside(int second)
    {
        const nmeasim::Fix there = walk->At(second);
        double lat = 0, lon = 0;
        GeographicLib::Geodesic::WGS84().Direct(there.lat, there.lon, there.courseDeg + 90, 60, lat, lon);
        TypeTarget(lat, lon);
    }

    // What the display should show at second k for the target in force.
    Expectation Expected(int k) const
    {
        const nmeasim::Fix fix = walk->At(k);
        double metres = 0, azi1 = 0, azi2 = 0;
        GeographicLib::Geodesic::WGS84().Inverse(nmeasim::AsSent(fix.lat), nmeasim::AsSent(fix.lon), TargetLat,
                                                 TargetLon, metres, azi1, azi2);
        double relative = std::fmod(azi1 - fix.courseDeg + 720.0, 360.0);
        return {metres, static_cast<int>(std::lround(relative / 11.25)) % 32};
    }

    int Distance() const { return form->Label1->text().toInt(); }
    QColor DistanceColour() const { return form->Label1->palette().color(QPalette::WindowText); }
    // The compass picture on display: its state word and number.
    std::pair<std::string, int> Compass() const
    {
        const std::string& name = CurrentPicture;
        const std::size_t last = name.rfind('_');
        if (name.rfind("bussola_", 0) != 0 || last == std::string::npos)
            return {name, -1};
        return {name.substr(8, last - 8), std::stoi(name.substr(last + 1))};
    }

    // The display agrees with the walk at second k: the distance to within
    // 1 m of GeographicLib's, the compass within one picture of the true
    // relative bearing, white, green.
    void ExpectGuiding(int k)
    {
        SCOPED_TRACE("second " + std::to_string(k));
        const Expectation e = Expected(k);
        EXPECT_NEAR(Distance(), e.metres, 1.0);
        const auto [state, picture] = Compass();
        EXPECT_EQ(state, "good");
        const int off = std::abs(picture - e.picture) % 32;
        EXPECT_LE(std::min(off, 32 - off), 1) << "picture " << picture << ", true bearing " << e.picture;
    }

    std::vector<std::string> Played() const { return sounds.Played(); }

    std::optional<nmeasim::Walk> walk;
    std::optional<PacedClock> paced;  // COM mode
    std::unique_ptr<Receiver> receiver;
    platform::RecordingSoundPlayer sounds;
};

// Each scenario runs once in each mode.
struct Scenario {
    const char* name;
    void (*run)(WalkE2E& t, Mode mode);
};

void GetPosRecordsTheFirstFixGoodEnough(WalkE2E& test, Mode mode)
{
    WalkE2E& t = test;
    t.Begin(mode, WalkE2E::Plan(6));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int first = 0;
    while (FixQualityFromHdop(t.walk->HdopAt(first)) < 40)
        ++first;
    ASSERT_GT(first, 2) << "the walk settles for a few seconds first";

    t.form->savepos_btClick(nullptr);
    ASSERT_TRUE(GpsRunning);
    ASSERT_TRUE(GettingPosition);
    for (int k = 0; k < first; ++k) {
        t.Step(k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SCOPED_TRACE(k);
        EXPECT_TRUE(GettingPosition) << "quality " << FixQuality << " is not enough to record";
        EXPECT_EQ(CurrentPicture, "") << "the radar turns";
        EXPECT_NEAR(ParseFloat(t.form->lat_input->text().toStdString()), nmeasim::AsSent(t.walk->At(k).lat), 1e-8)
            << "the position coming in shows in the fields";
    }
    t.Step(first);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_FALSE(GettingPosition);
    EXPECT_FALSE(GpsRunning) << "the source closes once the point is recorded";
    EXPECT_FALSE(t.form->Timer1->isActive());
    const nmeasim::Fix fix = t.walk->At(first);
    const std::string lat = t.form->lat_input->text().toStdString();
    const std::string lon = t.form->long_input->text().toStdString();
    EXPECT_NEAR(ParseFloat(lat), nmeasim::AsSent(fix.lat), 1e-8);
    EXPECT_NEAR(ParseFloat(lon), nmeasim::AsSent(fix.lon), 1e-8);
    const TIniFile ini(t.SettingsPath());
    EXPECT_EQ(ini.ReadString("positions", "latitude", ""), lat);
    EXPECT_EQ(ini.ReadString("positions", "longitude", ""), lon);
    ASSERT_FALSE(t.Played().empty());
    EXPECT_NE(t.Played().back().find("inserito.wav"), std::string::npos);
}

void StartGuidesTheWalkerToTheTarget(WalkE2E& test, Mode mode)
{
    WalkE2E& t = test;
    t.Begin(mode, WalkE2E::Plan(0));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    t.TargetBeside(150);
    t.form->start_btClick(nullptr);
    ASSERT_TRUE(GpsRunning);
    EXPECT_EQ(CurrentPicture, "radar_88_88_grey");
    int previous = 1 << 30;
    for (int k = 0; k < 12; ++k) {
        t.Step(k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        t.ExpectGuiding(k);
        EXPECT_LT(t.Distance(), previous) << "the walker comes closer at second " << k;
        previous = t.Distance();
        EXPECT_EQ(t.DistanceColour(), kWhite);
    }
    EXPECT_GT(previous, 100) << "still on the way";
}

void DropoutGreysTheDisplayUntilTheNextFix(WalkE2E& test, Mode mode)
{
    WalkE2E& t = test;
    const int from = 4, length = 20;
    t.Begin(mode, WalkE2E::Plan(0, {{from, length}}), 40);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    t.TargetBeside(150);
    t.form->start_btClick(nullptr);
    for (int k = 0; k < from; ++k) {
        t.Step(k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    t.ExpectGuiding(from - 1);
    const int shown = t.Distance();
    const auto [state, picture] = t.Compass();
    ASSERT_EQ(state, "good");

    // The receiver falls silent. Ticks that still find its last fix change
    // nothing; from the first tick that finds none, the sixth greys it all.
    int misses = 0, ticks = 0;
    for (int k = from; k < from + length && misses < 6; ++k) {
        t.receiver->Send(k);  // nothing: a silent second
        t.receiver->Quiet([&] { t.Tick(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ++ticks;
        if (MissedFixes > 0 || misses > 0)
            ++misses;
        SCOPED_TRACE("silent tick " + std::to_string(ticks) + ", miss " + std::to_string(misses));
        EXPECT_EQ(t.Distance(), shown) << "the last distance stays";
        if (misses < 6) {
            EXPECT_EQ(t.DistanceColour(), kWhite);
            EXPECT_EQ(t.Compass().first, "good");
        } else {
            EXPECT_EQ(t.DistanceColour(), kGrey);
            EXPECT_EQ(t.Compass(), std::make_pair(std::string("grey"), picture)) << "the last bearing, greyed";
        }
    }
    ASSERT_EQ(misses, 6) << "the display never greyed in " << ticks << " silent ticks";
    // COM mode notices the silence once the reader's text outlives a read and
    // a tick; the driver hands out its last fix until it is older than the
    // maximum age asked for.
    const std::uint32_t noticedAfterMs = mode == Mode::Com ? NmeaTextStaleAfterMs : GpsMaximumAgeMs;
    EXPECT_LE(ticks - misses, static_cast<int>(noticedAfterMs / PollIntervalMs) + 1)
        << "a silent receiver is noticed within " << noticedAfterMs << " ms and one tick";

    // Walk on through the rest of the gap; the next fix brings the display back.
    for (int k = from; k < from + length; ++k)
        if (k >= from + ticks)
            t.receiver->Send(k);
    const int back = from + length;
    t.Step(back);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(t.Compass().first, "good");
    t.ExpectGuiding(back);
    t.Step(back + 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(t.DistanceColour(), kWhite) << "white again on the tick after the good fix";
    t.ExpectGuiding(back + 1);
}

void StopResetsTheDisplayWithTheStopCue(WalkE2E& test, Mode mode)
{
    WalkE2E& t = test;
    t.Begin(mode, WalkE2E::Plan(0));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    t.TargetBeside(150);
    t.form->start_btClick(nullptr);
    for (int k = 0; k < 3; ++k) {
        t.Step(k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    ASSERT_FALSE(t.form->Label1->text().isEmpty());
    const std::size_t before = t.Played().size();
    t.form->stop_btClick(nullptr);
    EXPECT_FALSE(GpsRunning);
    EXPECT_FALSE(t.form->Timer1->isActive());
    EXPECT_TRUE(t.form->Label1->text().isEmpty());
    EXPECT_EQ(CurrentPicture, "splash");
    EXPECT_EQ(t.form->signal->value(), 0);
    ASSERT_EQ(t.Played().size(), before + 1);
    EXPECT_NE(t.Played().back().find("stop.wav"), std::string::npos) << t.Played().back();
}

void RejectedStartKeepsTheTarget(WalkE2E& test, Mode mode)
{
    WalkE2E& t = test;
    t.Begin(mode, WalkE2E::Plan(0));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    t.TargetBeside(150);
    t.form->start_btClick(nullptr);
    const double lat = TargetLat, lon = TargetLon;
    for (int k = 0; k < 2; ++k) {
        t.Step(k);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    struct Bad {
        const char* lat;
        const char* lon;
    };
    for (const Bad& bad : {Bad{"", "9.2"}, Bad{"45.5", "abc"}, Bad{"0", "0"}, Bad{"90.5", "9.2"}}) {
        SCOPED_TRACE(std::string(bad.lat) + " " + bad.lon);
        t.form->lat_input->setText(bad.lat);
        t.form->long_input->setText(bad.lon);
        t.form->start_btClick(nullptr);
        EXPECT_EQ(TargetLat, lat);
        EXPECT_EQ(TargetLon, lon);
        EXPECT_FALSE(GpsRunning) << "a rejected START ends the guidance";
        EXPECT_EQ(t.form->lat_input->text().toStdString(), bad.lat) << "the fields keep what was typed";
    }
}

const Scenario kScenarios[] = {
    {"GetPosRecordsTheFirstFixGoodEnough", GetPosRecordsTheFirstFixGoodEnough},
    {"StartGuidesTheWalkerToTheTarget", StartGuidesTheWalkerToTheTarget},
    {"DropoutGreysTheDisplayUntilTheNextFix", DropoutGreysTheDisplayUntilTheNextFix},
    {"StopResetsTheDisplayWithTheStopCue", StopResetsTheDisplayWithTheStopCue},
    {"RejectedStartKeepsTheTarget", RejectedStartKeepsTheTarget},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
void PrintTo(Mode mode, std::ostream* out) { *out << (mode == Mode::Com ? "COM mode" : "driver mode"); }

class WalkScenario : public WalkE2E, public ::testing::WithParamInterface<std::tuple<Mode, Scenario>> {};

TEST_P(WalkScenario, Runs)
{
    const auto& [mode, scenario] = GetParam();
    scenario.run(*this, mode);
}

INSTANTIATE_TEST_SUITE_P(Walk, WalkScenario,
                         ::testing::Combine(::testing::Values(Mode::Com, Mode::Driver), ::testing::ValuesIn(kScenarios)),
                         [](const ::testing::TestParamInfo<WalkScenario::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == Mode::Com ? "Com_" : "Driver_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
