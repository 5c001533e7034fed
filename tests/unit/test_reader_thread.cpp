#include "gps/com_port.h"
#include "gps/reader_thread.h"
#include "gps/synchronize.h"
#include "platform/fake_clock.h"
#include "platform/fake_serial_ports.h"
#include "core/shared_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Step = platform::FakeSerialPorts::ReadStep;
using State = TMyThread::TRunState;

// Generous: only a broken reader ever gets near it.
constexpr auto Patience = 20s;

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_reader_thread";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Serves the reader's requests here, as the GUI thread's idle handler does,
// until `done` holds.
bool ServeUntil(const std::function<bool()>& done)
{
    return Eventually([&] {
        CheckSynchronize();
        return done();
    });
}

// Waits until the reader has queued a request, without running it.
bool WaitForPendingRequest()
{
    return Eventually([] { return SynchronizePending(); });
}

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest()
    {
        App();
        ResetSharedState();
        platform::SetSerialPorts(&port);
        GpsRunning = true;
    }
    ~ReaderTest() override
    {
        PauseGpsThread();
        CloseCOMPort();
        StopGpsThread();
        platform::SetSerialPorts(nullptr);
        ResetSharedState();
    }
    void OpenAndStart()
    {
        ASSERT_TRUE(OpenCOMPort("com7"));
        StartGpsThread();
        ASSERT_NE(GpsThread, nullptr);
    }
    std::string Slot() const { return GpsThread ? GpsThread->ReadNmeaBuffer() : std::string(); }

    platform::FakeSerialPorts port;
    platform::ScopedFakeClock clock;
};

TEST_F(ReaderTest, KeepsOnlyTextsWithAnRmcOrGsaSentenceTrimmed)
{
    struct Case {
        std::string read;
        std::string slot;
    };
    const Case cases[] = {
        {"$GPGGA,1*00\r\n$GPGSV,1*00\r\n", "before"},
        {"$gprmc,1*00\r\n", "before"},
        {"\r\n$GPRMC,1*00\r\n", "$GPRMC,1*00"},
        {" $GPGSA,2*00\r\n$GPRMC,3*00\r\n\0"s, "$GPGSA,2*00\r\n$GPRMC,3*00"},
        {"", "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        port.Script({Step{c.read, true}});
        OpenAndStart();
        GpsThread->StoreNmeaBuffer("before");
        // The second request comes only after the read that followed the first.
        int served = 0;
        ASSERT_TRUE(Eventually([&] { return (served += CheckSynchronize()) >= 2; }));
        EXPECT_EQ(Slot(), c.slot);
        PauseGpsThread();
        CloseCOMPort();
        StopGpsThread();
    }
}

TEST_F(ReaderTest, PausingAReaderWaitingInItsRequestDropsTheRequest)
{
    OpenAndStart();
    ASSERT_TRUE(WaitForPendingRequest());
    PauseGpsThread();
    EXPECT_EQ(GpsThread->RunState(), State::Held);
    EXPECT_FALSE(CheckSynchronize());
    EXPECT_EQ(port.CountCalls("ReadFile"), 0u);
}

TEST_F(ReaderTest, PausingFromACommandInsideTheRequestReturnsAndTheRequestEndsHarmlessly)
{
    OpenAndStart();
    ASSERT_TRUE(WaitForPendingRequest());
    bool paused = false;
    // STOP pressed while the GUI thread processes messages for the reader.
    QMetaObject::invokeMethod(
        &App(),
        [&] {
            PauseGpsThread();
            paused = true;
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_TRUE(paused);
    EXPECT_EQ(GpsThread->RunState(), State::Held);
    EXPECT_EQ(port.CountCalls("ReadFile"), 0u);
    EXPECT_FALSE(CheckSynchronize());

    // The held reader goes on as usual once let run again.
    port.Script({Step{"$GPRMC,after*00\r\n", true}});
    StartGpsThread();
    ASSERT_TRUE(ServeUntil([&] { return Slot() == "$GPRMC,after*00"; }));
}

TEST_F(ReaderTest, PauseInTheMiddleOfAReadHoldsAfterOnePassAndTheCallGoesOnFromTheNewPort)
{
    std::atomic<char> next{'1'};
    port.Stream([&](std::uint32_t) {
        // Paced before the pause, so that the call is still far from its size
        // limit when the pause comes.
        if (next == '1')
            std::this_thread::sleep_for(5ms);
        return std::string(1, next.load());
    });
    port.Script({Step{"$GPRMC,", true}});
    OpenAndStart();
    ASSERT_TRUE(ServeUntil([&] { return port.CountCalls("ReadFile") >= 3; }));
    PauseGpsThread();
    EXPECT_EQ(GpsThread->RunState(), State::Held);
    const std::size_t readsWhenHeld = port.CountCalls("ReadFile");
    CloseCOMPort();

    next = '2';
    ASSERT_TRUE(OpenCOMPort("com7"));
    EXPECT_EQ(port.CountCalls("ReadFile"), readsWhenHeld);
    StartGpsThread();
    ASSERT_TRUE(ServeUntil([&] { return !Slot().empty(); }));
    const std::string text = Slot();
    // One call: what came before the pause, then what the new port gave.
    const std::string before = "$GPRMC," + std::string(readsWhenHeld - 1, '1');
    ASSERT_GT(text.size(), before.size());
    EXPECT_EQ(text, before + std::string(text.size() - before.size(), '2'));
}

TEST_F(ReaderTest, PauseAndStopWithoutReaderOrWhenHeldReturnAtOnce)
{
    PauseGpsThread();
    StopGpsThread();
    EXPECT_EQ(GpsThread, nullptr);

    OpenAndStart();
    PauseGpsThread();
    ASSERT_EQ(GpsThread->RunState(), State::Held);
    auto again = std::async(std::launch::async, [] { PauseGpsThread(); });
    EXPECT_EQ(again.wait_for(Patience), std::future_status::ready);
}

TEST_F(ReaderTest, StoppingAHeldReaderAfterTheCloseEndsItAndClearsTheReference)
{
    port.Stream([](std::uint32_t) { return std::string("x"); });
    OpenAndStart();
    ASSERT_TRUE(ServeUntil([&] { return port.CountCalls("ReadFile") >= 2; }));
    PauseGpsThread();
    CloseCOMPort();
    const std::size_t reads = port.CountCalls("ReadFile");
    StopGpsThread();
    EXPECT_EQ(GpsThread, nullptr);
    // Released inside its read, it found no port on the next pass and read no more.
    EXPECT_EQ(port.CountCalls("ReadFile"), reads);
}

TEST_F(ReaderTest, SlotKeepsItsTextAcrossAPauseAndAResume)
{
    port.Script({Step{"$GPGSA,kept*00", true}});
    OpenAndStart();
    ASSERT_TRUE(ServeUntil([&] { return Slot() == "$GPGSA,kept*00"; }));
    PauseGpsThread();
    CloseCOMPort();
    ASSERT_TRUE(OpenCOMPort("com7"));
    StartGpsThread();
    EXPECT_EQ(Slot(), "$GPGSA,kept*00");
}

TEST_F(ReaderTest, SourceTurnedOffEndsTheReaderAfterItsCallAndTheNextStartMakesANewOne)
{
    std::atomic<bool> turnedOff{false};
    port.Stream([&](std::uint32_t) {
        // Turned off while the call is in progress; this call's text still counts.
        if (!turnedOff.exchange(true))
            GpsRunning = false;
        return std::string("$GPRMC,last*00");
    });
    OpenAndStart();
    ASSERT_TRUE(ServeUntil([&] { return GpsThread->RunState() == State::Ended; }));
    EXPECT_EQ(Slot().rfind("$GPRMC,last*00", 0), 0u);
    PauseGpsThread();  // nothing to hold
    EXPECT_EQ(GpsThread->RunState(), State::Ended);

    GpsRunning = true;
    port.Stream(nullptr);
    StartGpsThread();
    ASSERT_NE(GpsThread, nullptr);
    EXPECT_EQ(GpsThread->RunState(), State::Running);
    EXPECT_EQ(Slot(), "");
}

TEST_F(ReaderTest, ReaderStartedWithTheSourceOffEndsAtOnce)
{
    GpsRunning = false;
    OpenAndStart();
    ASSERT_TRUE(Eventually([&] { return GpsThread->RunState() == State::Ended; }));
    EXPECT_FALSE(CheckSynchronize());
    EXPECT_EQ(port.CountCalls("ReadFile"), 0u);
}

TEST_F(ReaderTest, DriverModeMakesNoReads)
{
    UseGpsApi = true;
    OpenAndStart();
    int served = 0;
    ASSERT_TRUE(Eventually([&] { return (served += CheckSynchronize()) >= 3; }));
    EXPECT_EQ(port.CountCalls("ReadFile"), 0u);
}

TEST_F(ReaderTest, EventLoopServesTheRequestsWithoutHelp)
{
    port.Script({Step{"$GPRMC,loop*00", true}});
    OpenAndStart();
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return Slot() == "$GPRMC,loop*00";
    }));
}

TEST_F(ReaderTest, LostDeviceIsQueriedAFewTimesASecondNotInABusyLoop)
{
    OpenAndStart();
    ASSERT_TRUE(ServeUntil([&] { return port.CountCalls("GetCommState") >= 3; }));
    port.Unplug();
    const std::uint64_t sleptAtUnplug = clock.clock.Slept();
    const std::size_t queriesAtUnplug = port.CountCalls("GetCommState");
    constexpr std::uint64_t WindowMs = 20000;
    std::size_t queries = 0;
    int served = 0;
    // A reader that never rests makes its queries while the clock stands
    // still, so the count ends this wait as well as the clock.
    ASSERT_TRUE(ServeUntil([&] {
        served += CheckSynchronize();
        queries = port.CountCalls("GetCommState") - queriesAtUnplug;
        return clock.clock.Slept() - sleptAtUnplug >= WindowMs || queries > 5000;
    }));
    // Rests doubling from 10 ms up to the longest: a few queries, then two a second.
    EXPECT_LE(queries, WindowMs / 250);
    EXPECT_LE(served, int(WindowMs / 250));
    EXPECT_GE(queries, 1u);
}

// A clock whose sleeps, while it is gated, each wait until the test lets one through.
class GatedClock final : public platform::Clock {
public:
    std::uint32_t TickCount() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }
    void Sleep(std::uint32_t ms) override
    {
        std::unique_lock<std::mutex> lock(lock_);
        if (gated_) {
            ++waiting_;
            changed_.wait(lock, [&] { return !gated_ || passes_ > 0; });
            --waiting_;
            if (passes_ > 0)
                --passes_;
        }
        now_ += ms;
        slept_ += ms;
    }
    void Gate(bool on)
    {
        std::lock_guard<std::mutex> guard(lock_);
        gated_ = on;
        changed_.notify_all();
    }
    void LetOneThrough()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++passes_;
        changed_.notify_all();
    }
    bool SomebodyWaits() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return waiting_ > 0 && passes_ == 0;
    }
    std::uint64_t Slept() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return slept_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint32_t now_ = 0;
    std::uint64_t slept_ = 0;
    bool gated_ = false;
    int passes_ = 0;
    int waiting_ = 0;
};

TEST_F(ReaderTest, PauseDuringTheRestAfterALostDeviceWaitsOneSliceNotTheWholeRest)
{
    GatedClock gated;
    platform::SetClock(&gated);
    // Whatever happens below, the reader is gone before its clock is.
    struct Restore {
        GatedClock& gated;
        platform::FakeClock& fake;
        ~Restore()
        {
            gated.Gate(false);
            PauseGpsThread();
            CloseCOMPort();
            StopGpsThread();
            platform::SetClock(&fake);
        }
    } restore{gated, clock.clock};
    OpenAndStart();
    port.Unplug();
    // Long enough for the rests to have grown to their longest.
    ASSERT_TRUE(ServeUntil([&] { return gated.Slept() >= 3000; }));
    gated.Gate(true);
    ASSERT_TRUE(ServeUntil([&] { return gated.SomebodyWaits(); }));  // resting: a failed read sleeps nowhere else
    const std::uint64_t before = gated.Slept();

    std::atomic<bool> pausing{false};
    auto pause = std::async(std::launch::async, [&] {
        pausing = true;
        PauseGpsThread();
    });
    ASSERT_TRUE(Eventually([&] { return pausing.load(); }));
    ASSERT_TRUE(Eventually([&] {
        if (pause.wait_for(0s) == std::future_status::ready)
            return true;
        if (gated.SomebodyWaits())
            gated.LetOneThrough();
        return false;
    }));
    EXPECT_EQ(GpsThread->RunState(), State::Held);
    // Held after the slice it was in, long before the rest would have ended.
    EXPECT_LT(gated.Slept() - before, std::uint64_t(TMyThread::LostDeviceRestMs));
}

TEST_F(ReaderTest, ErrorThatEndedTheReaderIsRaisedByTheNextStartWhichThenMakesANewReader)
{
    OpenAndStart();
    ASSERT_TRUE(WaitForPendingRequest());
    // A message handled during the reader's per-pass request fails: the error
    // goes back to the reader and ends its body.
    QMetaObject::invokeMethod(
        &App(), [] { throw std::runtime_error("handler failed"); }, Qt::QueuedConnection);
    EXPECT_TRUE(CheckSynchronize());
    ASSERT_TRUE(Eventually([] { return GpsThread->RunState() == State::Ended; }));

    bool raised = false;
    try {
        StartGpsThread();
    } catch (const std::runtime_error& e) {
        raised = true;
        EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_TRUE(raised);
    // The ended reader is released and no new one made by that start.
    EXPECT_EQ(GpsThread, nullptr);

    port.Script({Step{"$GPRMC,new*00", true}});
    StartGpsThread();
    ASSERT_NE(GpsThread, nullptr);
    EXPECT_EQ(GpsThread->RunState(), State::Running);
    ASSERT_TRUE(ServeUntil([&] { return Slot() == "$GPRMC,new*00"; }));
}

TEST(ReaderSlot, ReadAndTakeSeeWholeTextsWhileTheReaderStores)
{
    TMyThread reader;  // created, not running: only its slot is used
    const std::string oldText(3000, 'o');
    const std::string newText(5000, 'n');
    std::atomic<bool> done{false};
    std::thread storer([&] {
        for (int i = 0; i < 20000; ++i)
            reader.StoreNmeaBuffer(i % 2 ? newText : oldText);
        done = true;
    });
    auto whole = [&](const std::string& s) { return s.empty() || s == oldText || s == newText; };
    while (!done) {
        EXPECT_TRUE(whole(reader.ReadNmeaBuffer()));
        EXPECT_TRUE(whole(reader.TakeNmeaBuffer()));
    }
    storer.join();

    reader.StoreNmeaBuffer(oldText);
    EXPECT_EQ(reader.TakeNmeaBuffer(), oldText);
    EXPECT_EQ(reader.ReadNmeaBuffer(), "");
    reader.StoreNmeaBuffer(newText);
    EXPECT_EQ(reader.ReadNmeaBuffer(), newText);
    EXPECT_EQ(reader.ReadNmeaBuffer(), newText);
}

TEST(Synchronize, ErrorOfARequestIsRaisedInTheWaitingThreadAndReleaseDropsAPendingOne)
{
    std::exception_ptr raised;
    std::thread worker([&] {
        auto request = QueueSynchronize([] { throw std::runtime_error("boom"); });
        try {
            WaitSynchronize(request);
        } catch (...) {
            raised = std::current_exception();
        }
    });
    ASSERT_TRUE(Eventually([] { return CheckSynchronize(); }));
    worker.join();
    ASSERT_TRUE(raised);
    EXPECT_THROW(std::rethrow_exception(raised), std::runtime_error);

    bool ran = false;
    auto dropped = QueueSynchronize([&] { ran = true; });
    EXPECT_TRUE(SynchronizePending());
    ReleaseSynchronize(dropped);
    EXPECT_FALSE(SynchronizePending());
    EXPECT_FALSE(WaitSynchronize(dropped));
    EXPECT_FALSE(CheckSynchronize());
    EXPECT_FALSE(ran);
}

}  // namespace
