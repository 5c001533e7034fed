// The serial link and the reader on a real pseudo-terminal, reached through
// the program folder's dev/com7 link as a user's receiver would be.
#include "gps/com_port.h"
#include "gps/reader_thread.h"
#include "gps/synchronize.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "core/shared_state.h"
#include "platform/utf16.h"
#include "tools/nmea-sim/nmea_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 30s;

bool Eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// A program folder of its own with dev/com7 pointing at a fresh pseudo-terminal.
class PtyTest : public ::testing::Test {
protected:
    PtyTest()
    {
        char pattern[] = "/tmp/qm-serial-XXXXXX";
        folder_ = mkdtemp(pattern);
        (void)!system(("mkdir -p " + folder_ + "/dev").c_str());
        link_ = folder_ + "/dev/com7";
        EXPECT_EQ(symlink(pty.SlavePath().c_str(), link_.c_str()), 0);
        platform::SetProgramFolderForTesting(folder_);
        ResetSharedState();
    }
    ~PtyTest() override
    {
        CloseCOMPort();
        StopGpsThread();
        platform::SetProgramFolderForTesting("");
        unlink(link_.c_str());
        (void)!system(("rm -rf " + folder_).c_str());
        ResetSharedState();
    }
    void OpenAndSetUp()
    {
        ASSERT_TRUE(OpenCOMPort("com7"));
        EXPECT_TRUE(SetupCOMPort());
    }
    // A second opener in another process: true when it got the device.
    static bool OpensInAnotherProcess()
    {
        const pid_t child = fork();
        if (child == 0) {
            const HANDLE h = CreateFileW(u"com7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
            _exit(h == INVALID_HANDLE_VALUE ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    nmeasim::Pty pty;
    std::string folder_;
    std::string link_;
};

TEST_F(PtyTest, DeviceNamesFollowTheOneRule)
{
    struct Case {
        std::u16string name;
        std::string path;
    };
    const Case cases[] = {
        {u"com7:", link_},           {u"COM7:", link_},          {u"com007:", link_},
        {u"com8:", "/dev/ttyS7"},    {u"com1:", "/dev/ttyS0"},   {u"com255:", "/dev/ttyS254"},
        {u"com0:", ""},              {u"com256:", ""},           {u"com7", ""},
        {u"comx:", ""},              {u"com:", ""},              {u"com-1:", ""},
        {u"com7:/../../etc:", ""},   {u"lpt1:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Narrow(c.name));
        EXPECT_EQ(platform::SerialDevicePath(c.name), c.path);
    }
}

TEST_F(PtyTest, BurstsComeBackAsOneTextInOrderWithCrLfAndNul)
{
    OpenAndSetUp();
    DCB dcb;
    ASSERT_TRUE(GetCommState(hCOMPort, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);

    // One cycle of a receiver that sends no GSA, sent at once, well within
    // one call's limit: nothing but the quiet period ends the call.
    std::string burst = nmeasim::Burst(nmeasim::Fix{});
    const std::size_t gsa = burst.find("$GPGSA");
    burst.erase(gsa, burst.find("\r\n", gsa) + 2 - gsa);
    const std::string sent = burst + std::string(1, '\0') + "\r" + "$GPGGA,x*00\r\n";
    ASSERT_TRUE(pty.Send(sent, 0));
    ASSERT_LT(sent.size(), ReadSizeLimit / 2);
    EXPECT_EQ(ReadCOMPort(), sent);
}

TEST_F(PtyTest, OpenIsExclusiveAlsoAgainstOtherProcesses)
{
    OpenAndSetUp();
    EXPECT_EQ(CreateFileW(u"com7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(OpensInAnotherProcess());
    CloseCOMPort();
    EXPECT_TRUE(OpensInAnotherProcess());
    EXPECT_TRUE(OpenCOMPort("com7"));
}

TEST_F(PtyTest, LinkToSomethingThatIsNoTerminalDoesNotOpen)
{
    unlink(link_.c_str());
    const std::string file = folder_ + "/plain";
    (void)!system(("touch " + file).c_str());
    ASSERT_EQ(symlink(file.c_str(), link_.c_str()), 0);
    EXPECT_FALSE(OpenCOMPort("com7"));
    unlink(link_.c_str());
    EXPECT_FALSE(OpenCOMPort("com7"));  // dangling: /dev/ttyS6 is not consulted
}

TEST_F(PtyTest, HangUpInTheMiddleOfACallEndsItWithWhatCame)
{
    OpenAndSetUp();
    ASSERT_TRUE(pty.Send("$GPRMC,before\r\n", 0));
    int passes = 0;
    std::string text;
    {
        ScopedReadPassHook hook([&] {
            if (++passes == 3)
                pty.CloseMaster();
        });
        text = ReadCOMPort();
    }
    EXPECT_EQ(text, "$GPRMC,before\r\n");
    // It ended at the pass after the hang-up, not after a quiet second.
    EXPECT_EQ(passes, 3);
    DCB dcb;
    EXPECT_FALSE(GetCommState(hCOMPort, &dcb));
    char buffer[80];
    std::uint32_t got = 0;
    EXPECT_FALSE(ReadFile(hCOMPort, buffer, 80, &got, nullptr));
}

TEST_F(PtyTest, UnpluggedReceiverLeavesTheReaderRestingNotSpinning)
{
    OpenAndSetUp();
    GpsRunning = true;
    StartGpsThread();
    ASSERT_TRUE(Eventually([] { return CheckSynchronize(); }));
    pty.CloseMaster();
    // Serve the reader's requests for a second, as the GUI thread does. A
    // reader that does not rest after its failed reads asks thousands of times.
    int served = 0;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        served += CheckSynchronize();
        std::this_thread::sleep_for(200us);
    }
    EXPECT_LT(served, 100);
    PauseGpsThread();
    EXPECT_EQ(GpsThread->RunState(), TMyThread::TRunState::Held);
    CloseCOMPort();
    StopGpsThread();
    EXPECT_EQ(GpsThread, nullptr);
}

TEST_F(PtyTest, ThousandStartPauseStopCyclesAgainstAStreamingReceiver)
{
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        nmeasim::Fix fix;
        while (!stop) {
            pty.Send(nmeasim::Burst(fix), 0);
            nmeasim::Advance(fix, 1);
            std::this_thread::sleep_for(5ms);
        }
    });

    GpsRunning = true;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        SCOPED_TRACE(cycle);
        // Every fourth cycle also lets the held reader run again before the stop.
        for (int run = 0; run < (cycle % 4 == 0 ? 2 : 1); ++run) {
            CloseCOMPort();
            ASSERT_TRUE(OpenCOMPort("com7"));
            ASSERT_TRUE(SetupCOMPort());
            StartGpsThread();
            ASSERT_NE(GpsThread, nullptr);
            // Vary where the pause finds the reader: in its request, at the
            // top of its loop, or inside a read.
            const int where = (cycle + run) % 3;
            if (where > 0) {
                ASSERT_TRUE(Eventually([] { return CheckSynchronize(); }));
            }
            if (where == 2)
                std::this_thread::sleep_for(std::chrono::microseconds(cycle % 7 * 500));
            const std::string seen = (cycle % 2) ? GpsThread->TakeNmeaBuffer() : GpsThread->ReadNmeaBuffer();
            EXPECT_TRUE(seen.empty() || seen.find("$GP") != std::string::npos);
            PauseGpsThread();
            EXPECT_EQ(GpsThread->RunState(), TMyThread::TRunState::Held);
            CloseCOMPort();
        }
        StopGpsThread();
        ASSERT_EQ(GpsThread, nullptr);
    }

    // And the reader still delivers afterwards.
    ASSERT_TRUE(OpenCOMPort("com7"));
    ASSERT_TRUE(SetupCOMPort());
    StartGpsThread();
    EXPECT_TRUE(Eventually([] {
        CheckSynchronize();
        return GpsThread->ReadNmeaBuffer().rfind("$GP", 0) == 0;
    }));
    PauseGpsThread();
    CloseCOMPort();
    StopGpsThread();
    stop = true;
    receiver.join();
}

}  // namespace
