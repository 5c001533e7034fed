#include "gps/com_port.h"
#include "platform/dynlib.h"
#include "platform/fake_clock.h"
#include "platform/fake_serial_ports.h"

#include <gtest/gtest.h>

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
