#include "gps/com_port.h"
#include "platform/fake_clock.h"
#include "platform/fake_serial_ports.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

namespace {

using Step = platform::FakeSerialPorts::ReadStep;

class ComPortTest : public ::testing::Test {
protected:
    ComPortTest() : clock(StartTick()) { platform::SetSerialPorts(&port); }
    ~ComPortTest() override
    {
        CloseCOMPort();
        platform::SetSerialPorts(nullptr);
    }
    virtual std::uint32_t StartTick() const { return 5000; }

    void Open() { ASSERT_TRUE(OpenCOMPort("com7")); }

    platform::FakeSerialPorts port;
    platform::ScopedFakeClock clock;
};

TEST_F(ComPortTest, OpensTheDeviceWithItsColonForItselfAlone)
{
    EXPECT_EQ(hCOMPort, INVALID_HANDLE_VALUE);
    Open();
    EXPECT_NE(hCOMPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(port.OpenedName(), u"com7:");
    EXPECT_EQ(port.OpenedAccess(), GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(port.OpenedShareMode(), 0u);
}

TEST_F(ComPortTest, DeviceHeldElsewhereOrMissingGivesNoPort)
{
    port.busy = true;
    EXPECT_FALSE(OpenCOMPort("com7"));
    EXPECT_EQ(hCOMPort, INVALID_HANDLE_VALUE);
    port.busy = false;
    EXPECT_FALSE(OpenCOMPort("com8"));
    EXPECT_EQ(hCOMPort, INVALID_HANDLE_VALUE);
}

TEST_F(ComPortTest, NameMustFitTheBufferWithColonAndTerminator)
{
    struct Case {
        std::size_t length;
        bool reachesDevice;
    };
    // 78 characters, the colon and the terminator fill the 80 units exactly.
    for (const Case c : {Case{78, true}, Case{79, false}, Case{500, false}}) {
        SCOPED_TRACE(c.length);
        platform::FakeSerialPorts fresh;
        platform::SetSerialPorts(&fresh);
        const std::string name = "com" + std::string(c.length - 3, '7');
        fresh.deviceName = platform::Widen(name + ":");
        EXPECT_EQ(OpenCOMPort(name), c.reachesDevice);
        EXPECT_EQ(fresh.CountCalls("CreateFileW"), c.reachesDevice ? 1u : 0u);
        CloseCOMPort();
        EXPECT_EQ(hCOMPort, INVALID_HANDLE_VALUE);
    }
    platform::SetSerialPorts(&port);
}

TEST_F(ComPortTest, SetupAppliesEverySettingOverWhatTheDriverReported)
{
    Open();
    EXPECT_TRUE(SetupCOMPort());
    EXPECT_EQ(port.QueueSizes(), (std::vector<std::uint32_t>{2048, 2048}));

    const DCB d = port.AppliedState();
    const DCB& was = port.driverState;
    EXPECT_EQ(d.DCBlength, 28u);
    EXPECT_EQ(d.BaudRate, 9600u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, NOPARITY);
    EXPECT_EQ(d.StopBits, ONESTOPBIT);
    EXPECT_EQ(d.fParity, was.fParity);
    EXPECT_EQ(d.fOutxCtsFlow, was.fOutxCtsFlow);
    EXPECT_EQ(d.fRtsControl, was.fRtsControl);
    EXPECT_EQ(d.fOutX, was.fOutX);
    EXPECT_EQ(d.fInX, was.fInX);
    EXPECT_EQ(d.XonChar, was.XonChar);
    EXPECT_EQ(d.XoffChar, was.XoffChar);

    const COMMTIMEOUTS t = port.AppliedTimeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

    EXPECT_EQ(port.Escapes(), (std::vector<std::uint32_t>{SETDTR, SETRTS}));
    EXPECT_EQ(port.Purges(), (std::vector<std::uint32_t>{0x0F}));
    EXPECT_EQ(port.Calls(), (std::vector<std::string>{"CreateFileW", "SetupComm", "GetCommState", "SetCommState",
                                                      "SetCommTimeouts", "EscapeCommFunction",
                                                      "EscapeCommFunction", "PurgeComm"}));
}

TEST_F(ComPortTest, SetupResultComesFromQueuesStateAndTimeoutsOnlyAndEveryStepRuns)
{
    struct Case {
        const char* what;
        void (*refuse)(platform::FakeSerialPorts&);
        bool result;
    };
    const Case cases[] = {
        {"queue sizes", [](platform::FakeSerialPorts& p) { p.failSetupComm = true; }, false},
        {"reading the line settings", [](platform::FakeSerialPorts& p) { p.commStateLeft = 0; }, false},
        {"applying the line settings", [](platform::FakeSerialPorts& p) { p.failSetCommState = true; }, false},
        {"timeouts", [](platform::FakeSerialPorts& p) { p.failSetCommTimeouts = true; }, false},
        {"DTR and RTS", [](platform::FakeSerialPorts& p) { p.failEscape = true; }, true},
        {"purge", [](platform::FakeSerialPorts& p) { p.failPurge = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeSerialPorts fresh;
        c.refuse(fresh);
        platform::SetSerialPorts(&fresh);
        ASSERT_TRUE(OpenCOMPort("com7"));
        EXPECT_EQ(SetupCOMPort(), c.result);
        EXPECT_EQ(fresh.CountCalls("SetupComm"), 1u);
        EXPECT_EQ(fresh.CountCalls("SetCommTimeouts"), 1u);
        EXPECT_EQ(fresh.CountCalls("EscapeCommFunction"), 2u);
        EXPECT_EQ(fresh.CountCalls("PurgeComm"), 1u);
        // Nothing is applied over settings that could not be read.
        EXPECT_EQ(fresh.CountCalls("SetCommState"), fresh.commStateLeft == 0 ? 0u : 1u);
        CloseCOMPort();
    }
    platform::SetSerialPorts(&port);
}

TEST_F(ComPortTest, SilentLineGivesEmptyTextAfterTheQuietPeriod)
{
    Open();
    EXPECT_EQ(ReadCOMPort(), "");
    // A pass every 10 ms until 1000 ms have gone by, the last pause included.
    EXPECT_EQ(clock.clock.Slept(), 1010u);
    EXPECT_EQ(port.CountCalls("ReadFile"), 101u);
    EXPECT_EQ(port.CountCalls("GetCommState"), 101u);
}

TEST_F(ComPortTest, BurstInSeveralReadsComesBackWholeInOrder)
{
    Open();
    std::string burst = "$GPRMC,1\r\n";
    burst += std::string("\0\r\n", 3);
    while (burst.size() < 200)
        burst += char('A' + burst.size() % 26);
    port.Script({Step{"", true}, Step{burst, true}});
    const std::string text = ReadCOMPort();
    EXPECT_EQ(text, burst);
    // 80 + 80 + 40 bytes in passes 2 to 4, then 1000 ms of quiet after the last byte.
    EXPECT_EQ(port.CountCalls("ReadFile"), 4u + 100u);
    EXPECT_EQ(clock.clock.Slept(), 40u + 1000u);
}

TEST_F(ComPortTest, FailedReadKeepsOnlyTheEarlierPassesWithoutAPause)
{
    Open();
    port.Script({Step{"ab", true}, Step{"cd", true}, Step{"lost", false}, Step{"never", true}});
    EXPECT_EQ(ReadCOMPort(), "abcd");
    EXPECT_EQ(clock.clock.Slept(), 20u);
}

TEST_F(ComPortTest, PortThatStopsAnsweringEndsTheCallWithWhatItHas)
{
    Open();
    port.commStateLeft = 3;
    port.Script({Step{"12", true}, Step{"34", true}, Step{"56", true}, Step{"78", true}});
    EXPECT_EQ(ReadCOMPort(), "123456");
    EXPECT_EQ(port.CountCalls("ReadFile"), 3u);
}

TEST_F(ComPortTest, CallTellsWhetherItEndedForWantOfAUsablePort)
{
    struct Case {
        const char* what;
        bool open;
        long long statesLeft;
        std::vector<Step> script;
        bool failed;
    };
    const Case cases[] = {
        {"quiet line", true, -1, {}, false},
        {"burst, then quiet", true, -1, {Step{"$GPRMC,1*00\r\n", true}}, false},
        {"read fails", true, -1, {Step{"ab", true}, Step{"", false}}, true},
        {"device gone", true, 2, {Step{"ab", true}}, true},
        {"device gone before the first pass", true, 0, {}, true},
        {"no port", false, -1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeSerialPorts fresh;
        platform::SetSerialPorts(&fresh);
        if (c.open) {
            ASSERT_TRUE(OpenCOMPort("com7"));
        }
        fresh.commStateLeft = c.statesLeft;
        fresh.Script(c.script);
        bool failed = !c.failed;
        ReadCOMPort(&failed);
        EXPECT_EQ(failed, c.failed);
        CloseCOMPort();
    }
    platform::SetSerialPorts(&port);
}

TEST_F(ComPortTest, NoPortGivesEmptyTextAtOnceWithoutAskingThePlatform)
{
    EXPECT_EQ(ReadCOMPort(), "");
    EXPECT_TRUE(port.Calls().empty());
    EXPECT_EQ(clock.clock.Slept(), 0u);
}

TEST_F(ComPortTest, ReceiverThatNeverPausesEndsEachCallAtTheSizeLimit)
{
    Open();
    unsigned next = 0;
    port.Stream([&next](std::uint32_t most) {
        std::string s;
        for (std::uint32_t i = 0; i < most; ++i)
            s += char('0' + next++ % 10);
        return s;
    });
    const std::string first = ReadCOMPort();
    const std::string second = ReadCOMPort();
    ASSERT_GE(first.size(), ReadSizeLimit);
    EXPECT_LT(first.size(), ReadSizeLimit + ReadChunkBytes);
    ASSERT_GE(second.size(), ReadSizeLimit);
    // The second call goes on with the byte after the first call's last one.
    EXPECT_EQ(second.front(), char('0' + first.size() % 10));
    EXPECT_EQ(second[1], char('0' + (first.size() + 1) % 10));
}

// A receiver on the fake clock: burst k starts at second k after `start` and
// arrives at 9600 baud (0.96 bytes a millisecond); the line is silent in between.
class PacedReceiver {
public:
    PacedReceiver(std::uint32_t start, std::vector<const char*> sentences, int jitter)
        : start_(start), sentences_(std::move(sentences)), jitter_(jitter)
    {
    }
    // What arrived before `now` is lost, as for a port opened in the middle of a burst.
    void LoseWhatArrivedBy(std::uint32_t now) { given_ = SentBy(now); }
    // What has arrived by `now` and was not read yet, at most `most` bytes.
    std::string Read(std::uint32_t now, std::uint32_t most)
    {
        const std::uint64_t arrived = SentBy(now);
        std::string all;
        for (std::size_t k = 0; all.size() < arrived; ++k)
            all += Burst(k);
        const std::size_t n = std::min<std::size_t>(most, arrived - given_);
        const std::string bytes = all.substr(given_, n);
        given_ += n;
        return bytes;
    }
    // Bytes sent by `now`.
    std::uint64_t SentBy(std::uint32_t now)
    {
        const std::uint64_t elapsed = std::uint32_t(now - start_);
        std::uint64_t arrived = 0;
        for (std::size_t k = 0; k * 1000 <= elapsed; ++k)
            arrived += std::min<std::uint64_t>(Burst(k).size(), (elapsed - k * 1000) * 96 / 100);
        return arrived;
    }
    // Burst k: each sentence names it, and their lengths vary a little from
    // burst to burst, as a real receiver's do.
    const std::string& Burst(std::size_t k)
    {
        while (bursts_.size() <= k) {
            const std::size_t n = bursts_.size();
            std::string burst;
            for (std::size_t i = 0; i < sentences_.size(); ++i) {
                const std::size_t pad = 40 + (jitter_ ? (n * 7 + i * 3) % (jitter_ + 1) : 0);
                burst += std::string("$") + sentences_[i] + "," + std::to_string(n) + "," + std::string(pad, 'x') +
                         "*00\r\n";
            }
            bursts_.push_back(burst);
        }
        return bursts_[k];
    }
    // Burst k's first sentence of the kind `tag` ("$GPRMC"), up to its checksum.
    std::string Sentence(std::size_t k, const char* tag)
    {
        const std::size_t at = Burst(k).find(tag);
        return Burst(k).substr(at, Burst(k).find('*', at) + 3 - at);
    }
    // Tick at which that sentence had arrived whole.
    std::uint32_t Arrived(std::size_t k, const char* tag)
    {
        const std::size_t whole = Burst(k).find(tag) + Sentence(k, tag).size();
        return start_ + std::uint32_t(k * 1000 + (whole * 100 + 95) / 96);
    }
    // The burst whose RMC is the text's first, when that sentence is whole.
    static bool FirstRmc(const std::string& text, std::size_t& k)
    {
        const std::size_t at = text.find("$GPRMC,");
        const std::size_t star = text.find('*', at);
        if (at == std::string::npos || star == std::string::npos || text.size() < star + 3)
            return false;
        k = std::stoul(text.substr(at + 7));
        return true;
    }
    // Whether the text holds every sentence of burst k.
    bool HoldsBurst(const std::string& text, std::size_t k) { return text.find(Burst(k)) != std::string::npos; }

private:
    std::uint32_t start_;
    std::vector<const char*> sentences_;
    int jitter_;
    std::vector<std::string> bursts_;
    std::size_t given_ = 0;
};

TEST_F(ComPortTest, EveryBurstGetsItsOwnTextOnceItsRmcAndGsaAreIn)
{
    struct Case {
        const char* what;
        std::vector<const char*> sentences;
        int jitter;
    };
    const Case cases[] = {
        {"full burst, RMC first",
         {"GPRMC", "GPVTG", "GPGGA", "GPGSA", "GPGSV", "GPGSV", "GPGSV", "GPGSV", "GPGLL"},
         6},
        {"full burst of constant size", {"GPRMC", "GPVTG", "GPGGA", "GPGSA", "GPGSV", "GPGSV", "GPGSV", "GPGLL"}, 0},
        {"RMC, GGA and GSA only", {"GPRMC", "GPGGA", "GPGSA"}, 4},
        {"GSA long before RMC", {"GPGGA", "GPGSA", "GPGSV", "GPGSV", "GPGSV", "GPRMC", "GPVTG"}, 6},
        {"RMC last", {"GPGGA", "GPGSA", "GPGSV", "GPRMC"}, 3},
        {"RMC and GSA side by side, a long rest", {"GPRMC", "GPGSA", "GPGSV", "GPGSV", "GPGSV", "GPGLL"}, 9},
    };
    // Where the port opens, and the first call starts, within the receiver's second.
    for (const std::uint32_t phase : {0u, 30u, 120u, 180u, 450u, 980u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", first call " + std::to_string(phase) + " ms into a second");
            platform::FakeSerialPorts fresh;
            platform::SetSerialPorts(&fresh);
            ASSERT_TRUE(OpenCOMPort("com7"));
            PacedReceiver receiver(GetTickCount() - phase, c.sentences, c.jitter);
            receiver.LoseWhatArrivedBy(GetTickCount());
            fresh.Stream([&](std::uint32_t most) { return receiver.Read(GetTickCount(), most); });
            std::size_t previous = 0;
            for (int call = 0; call < 25; ++call) {
                SCOPED_TRACE(call);
                const std::uint32_t began = GetTickCount();
                const std::string text = ReadCOMPort();
                const std::uint32_t ended = GetTickCount();
                std::size_t k = 0;
                ASSERT_TRUE(PacedReceiver::FirstRmc(text, k)) << text;
                EXPECT_LE(ended - began, LongestReadMs);
                // The first text may start within a burst; from the second on,
                // each text is the next burst's and holds its RMC and its GSA.
                if (call > 1) {
                    EXPECT_EQ(k, previous + 1) << text;
                    EXPECT_NE(text.find(receiver.Sentence(k, "$GPRMC")), std::string::npos) << text;
                    EXPECT_NE(text.find(receiver.Sentence(k, "$GPGSA")), std::string::npos) << text;
                    EXPECT_EQ(text.find("$GPGSA"), text.find(receiver.Sentence(k, "$GPGSA"))) << text;
                    // Handed on within the pass that brought the later of the two.
                    const std::uint32_t in =
                        std::max(receiver.Arrived(k, "$GPRMC"), receiver.Arrived(k, "$GPGSA"));
                    EXPECT_LE(ended - in, 2 * ReadPauseMs) << text;
                }
                previous = k;
            }
            CloseCOMPort();
        }
    }
    platform::SetSerialPorts(&port);
}

TEST_F(ComPortTest, WithoutGsaEachTextHoldsAWholeBurstAndItsFirstRmcIsAboutASecondOld)
{
    ASSERT_TRUE(OpenCOMPort("com7"));
    PacedReceiver receiver(GetTickCount(), {"GPRMC", "GPGGA", "GPGSV"}, 5);
    port.Stream([&](std::uint32_t most) { return receiver.Read(GetTickCount(), most); });
    for (int call = 0; call < 25; ++call) {
        SCOPED_TRACE(call);
        const std::uint32_t began = GetTickCount();
        const std::string text = ReadCOMPort();
        const std::uint32_t ended = GetTickCount();
        std::size_t k = 0;
        ASSERT_TRUE(PacedReceiver::FirstRmc(text, k)) << text;
        EXPECT_TRUE(receiver.HoldsBurst(text, k)) << text;
        EXPECT_LE(ended - began, LongestReadMs);
        // The first call learns the cycle; from the second on, the first RMC
        // of a text is at most about a second old at its end.
        if (call > 0) {
            EXPECT_LE(ended - receiver.Arrived(k, "$GPRMC"), 1000u + 1000u / 8 + 2 * ReadPauseMs);
        }
    }
}

TEST_F(ComPortTest, LimitFollowsTheCycleOfTheReceiverNowOpen)
{
    // Given a receiver's endless stream of one cycle over and over.
    auto endless = [](const std::string& cycle) {
        return [cycle, sent = std::size_t{0}](std::uint32_t most) mutable {
            std::string s;
            while (s.size() < most)
                s += cycle[sent++ % cycle.size()];
            return s;
        };
    };
    // A short cycle on the port first: the calls end a cycle and its eighth
    // after their first RMC.
    {
        platform::FakeSerialPorts earlier;
        platform::SetSerialPorts(&earlier);
        Open();
        earlier.Stream(endless("$GPRMC,1*00\r\n" + std::string(187, 'a')));  // 200 bytes
        ReadCOMPort();  // learns the cycle
        const std::string text = ReadCOMPort();
        const std::size_t first = text.find("$GPRMC");
        ASSERT_NE(first, std::string::npos);
        EXPECT_GE(text.size(), first + 225);
        EXPECT_LT(text.size(), first + 225 + ReadChunkBytes);
        CloseCOMPort();
        platform::SetSerialPorts(&port);
    }
    // Then a receiver with a long cycle on the port opened afresh: its first
    // text already holds a whole cycle, not what the earlier one would have.
    Open();
    const std::string longCycle = "$GPRMC,2*00\r\n" + std::string(887, 'b');  // 900 bytes
    port.Stream(endless(longCycle));
    const std::string text = ReadCOMPort();
    EXPECT_NE(text.find(longCycle), std::string::npos) << text.size();
}

// The quiet period is measured on a 32-bit count that wraps; the call must end
// 1000 ms after the last byte wherever the count stands.
class ComPortWrapTest : public ComPortTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    std::uint32_t StartTick() const override { return GetParam(); }
};

TEST_P(ComPortWrapTest, QuietPeriodIsRightAcrossTheWrapAnd2To31)
{
    Open();
    port.Script({Step{"A", true}, Step{"", true}, Step{"", true}, Step{"B", true}});
    EXPECT_EQ(ReadCOMPort(), "AB");
    EXPECT_EQ(clock.clock.Slept(), 40u + 1000u);
}

INSTANTIATE_TEST_SUITE_P(TickCounts, ComPortWrapTest,
                         ::testing::Values(0u, 0xFFFFFFFFu - 500u, 0xFFFFFFFFu - 30u, 0xFFFFFFFFu, 0x7FFFFFFFu - 20u,
                                           0x80000000u - 1000u));

TEST_F(ComPortTest, CloseWithoutPortOrTwiceDoesNothingMore)
{
    CloseCOMPort();
    EXPECT_TRUE(port.Calls().empty());
    Open();
    CloseCOMPort();
    CloseCOMPort();
    EXPECT_EQ(port.Calls(), (std::vector<std::string>{"CreateFileW", "PurgeComm", "CloseHandle"}));
    EXPECT_EQ(port.Purges(), (std::vector<std::uint32_t>{0x0F}));
    EXPECT_EQ(hCOMPort, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(ComPortTest, PassHookRunsAfterEachPauseOnlyOnItsOwnThread)
{
    Open();
    port.Script({Step{"x", true}});
    std::vector<std::uint64_t> sleptAtHook;
    {
        ScopedReadPassHook hook([&] { sleptAtHook.push_back(clock.clock.Slept()); });
        std::string other;
        std::thread elsewhere([&] { other = ReadCOMPort(); });
        elsewhere.join();
        EXPECT_EQ(other, "x");
        EXPECT_TRUE(sleptAtHook.empty());

        ReadCOMPort();
    }
    ASSERT_EQ(sleptAtHook.size(), 101u);
    for (std::size_t i = 0; i < sleptAtHook.size(); ++i)
        EXPECT_EQ(sleptAtHook[i], 1010u + 10u * (i + 1)) << i;  // after the other thread's 1010 ms
    const std::size_t passes = sleptAtHook.size();
    ReadCOMPort();  // the hook is gone with its scope
    EXPECT_EQ(sleptAtHook.size(), passes);
}

}  // namespace
