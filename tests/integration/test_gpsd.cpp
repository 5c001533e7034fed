// The gpsapi module over a real gpsd (started by gpsfake from our NMEA log)
// and over a stand-in gpsd on a loopback socket, through the module's entry
// points and through the program's binding. The registry file beside this
// test's executable tells the module where gpsd listens.
#include "tests/support/free_port.h"
#include "gps/gps_api.h"
#include "gps/gps_position.h"
#include "platform/dynlib.h"
#include "platform/program_folder.h"
#include "core/shared_state.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until done() holds or the limit has passed; true when it held.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

std::string RegistryPath() { return platform::ExecutableFolder() + "registry.txt"; }

void WriteRegistry(const std::string& portValue, const std::string& host = "\"127.0.0.1\"")
{
    std::ofstream(RegistryPath()) << "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver\\gpsd]\n"
                                  << "Host = " << host << "\n"
                                  << "Port = " << portValue << "\n";
}

// The module's entry points, called directly.
class Module {
public:
    Module() : loader_(QM_PROGRAM_DIR)
    {
        handle_ = loader_.Load(u"gpsapi.dll");
        open = reinterpret_cast<gpsapi::OpenDeviceFn>(loader_.Symbol(handle_, u"GPSOpenDevice"));
        get = reinterpret_cast<gpsapi::GetPositionFn>(loader_.Symbol(handle_, u"GPSGetPosition"));
        close = reinterpret_cast<gpsapi::CloseDeviceFn>(loader_.Symbol(handle_, u"GPSCloseDevice"));
    }
    ~Module() { loader_.Free(handle_); }
    bool Ready() const { return open && get && close; }
    void* Open() { return open(nullptr, nullptr, nullptr, 0); }
    std::uint32_t Read(void* device, GPS_POSITION& p, std::uint32_t maxAge)
    {
        p = GPS_POSITION{};
        p.dwVersion = 1;
        p.dwSize = sizeof p;
        return get(device, &p, maxAge, 0);
    }

    gpsapi::OpenDeviceFn open = nullptr;
    gpsapi::GetPositionFn get = nullptr;
    gpsapi::CloseDeviceFn close = nullptr;

private:
    platform::DlopenLoader loader_;
    HMODULE handle_ = 0;
};

constexpr std::uint32_t kAnyAge = 0xFFFFFFFFu;

// The longest an open that finds no gpsd may take in a test: well above the
// module's limit, on a busy machine too.
constexpr auto kOpenGuard = 10s;

// ---------------------------------------------------------------------------
// A stand-in gpsd: a listening socket whose one client gets the lines we write.

class StandInGpsd {
public:
    StandInGpsd()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        port = PortOf(listener_);
    }
    ~StandInGpsd()
    {
        Drop();
        close(listener_);
    }
    bool Accept()
    {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1)
            return false;
        client_ = accept(listener_, nullptr, nullptr);
        return client_ >= 0;
    }
    void Send(const std::string& text) { ASSERT_EQ(send(client_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }
    void Drop()
    {
        if (client_ >= 0)
            close(client_);
        client_ = -1;
    }
    int port = 0;

private:
    int listener_ = -1;
    int client_ = -1;
};

class ModuleOverStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.Ready());
        WriteRegistry(std::to_string(gpsd.port));
        device = module.Open();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gpsd.Accept());
    }
    void TearDown() override
    {
        if (device != nullptr)
            module.close(device);
        std::filesystem::remove(RegistryPath());
    }
    // Reads until the latitude is the one expected (the module takes in what
    // has arrived so far, so a report may need a moment to get there).
    bool ReadUntilLatitude(double latitude, GPS_POSITION& p)
    {
        return WaitFor([&] { return module.Read(device, p, kAnyAge) == gpsapi::ERROR_SUCCESS && p.dblLatitude == latitude; });
    }
    Module module;
    StandInGpsd gpsd;
    void* device = nullptr;
};

TEST_F(ModuleOverStandIn, FillsTheRecordFromTheLatestFixAndSatelliteReport)
{
    GPS_POSITION p;
    EXPECT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_NOT_READY) << "no fix yet";

    gpsd.Send("{\"class\":\"SKY\",\"device\":\"/dev/x\",\"hdop\":2.5}\n"
              "{\"class\":\"TPV\",\"device\":\"/dev/x\",\"mode\":3,\"lat\":45.5,\"lon\":9.25,\"track\":180.5,\"speed\":5.144444}\n");
    ASSERT_TRUE(ReadUntilLatitude(45.5, p));
    EXPECT_EQ(p.dblLongitude, 9.25);
    EXPECT_FLOAT_EQ(p.flHeading, 180.5f);
    EXPECT_NEAR(p.flSpeed, 10.0f, 1e-4) << "m/s turn into knots";
    EXPECT_FLOAT_EQ(p.flHorizontalDilutionOfPrecision, 2.5f);
    EXPECT_EQ(p.dwVersion, 1u);
    EXPECT_EQ(p.dwSize, 344u);

    // Half a report is kept back without waiting for the rest.
    gpsd.Send("{\"class\":\"TPV\",\"mode\":2,\"lat\":-33.25,");
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_SUCCESS);
        EXPECT_EQ(p.dblLatitude, 45.5);
    }
    gpsd.Send("\"lon\":-70.5}\n");
    ASSERT_TRUE(ReadUntilLatitude(-33.25, p));
    EXPECT_EQ(p.dblLongitude, -70.5);
    EXPECT_EQ(p.flSpeed, 0.0f) << "no speed reported";
    EXPECT_EQ(p.flHeading, 0.0f) << "no course reported";
    EXPECT_FLOAT_EQ(p.flHorizontalDilutionOfPrecision, 2.5f);

    // Noise, reports without a fix and a satellite report without DOPs.
    gpsd.Send("not json at all\n"
              "{\"class\":\"TPV\",\"mode\":1}\n"
              "{\"class\":\"TPV\",\"mode\":3,\"lat\":5.0}\n"
              "{\"class\":\"TPV\",\"mode\":3,\"lat\":\"x\",\"lon\":1.0}\n"
              "{\"class\":\"SKY\",\"satellites\":[]}\n"
              "{\"class\":\"VERSION\",\"release\":\"9\"}\n"
              "{\"class\":\"TPV\",\"mode\":3,\"lat\":12.0,\"lon\":13.0}\n");
    ASSERT_TRUE(ReadUntilLatitude(12.0, p));
    EXPECT_EQ(p.dblLongitude, 13.0);
    EXPECT_TRUE(std::isnan(p.flHorizontalDilutionOfPrecision)) << "HDOP no longer known";
}

// gpsd passes the receiver's sentences on beside its reports: the HDOP of a
// GSA whose checksum holds counts as a satellite report's does, whichever
// came last. The fix time goes into the record as the date and time of day.
TEST_F(ModuleOverStandIn, HdopFromGsaSentencesAndTheFixTime)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"time\":\"2024-03-17T12:30:13.250Z\",\"lat\":1.0,\"lon\":2.0}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(1.0, p));
    EXPECT_TRUE(std::isnan(p.flHorizontalDilutionOfPrecision));
    const GPS_FIX_TIME expected{2024, 3, 0, 17, 12, 30, 13, 250};  // a Sunday
    EXPECT_TRUE(p.stUTCTime == expected);

    struct Case {
        const char* lines;
        float hdopAfter;  // NaN: not known
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"$GPGSA,A,3,03,07,11,16,19,22,27,30,,,,,2.5,1.5,2.0*3E\r\n", 1.5f},
        {"$GNGSA,A,3,03,07,11,16,19,22,27,30,,,,,9.9,8.5,2.0,1*00\n", 1.5f},  // checksum fails
        {"$GNGSA,A,3,03,07,11,16,19,22,27,30,,,,,9.9,8.5,2.0,1*33\n", 8.5f},  // another talker, system id
        {"{\"class\":\"SKY\",\"hdop\":3.25}\n", 3.25f},
        {"$GPGGA,123014.00,4527.8520,N,00911.4000,E,1,08,7.5,120.0,M,47.0,M,,*65\n", 3.25f},  // not a GSA
        {"$GPGSA,A,1,,,,,,,,,,,,,,,*1E\n", nan},  // no HDOP given
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A fix after each case, so that the read that sees it has taken the case in.
        ++n;
        gpsd.Send(std::string(c.lines) + "{\"class\":\"TPV\",\"mode\":3,\"lat\":" + std::to_string(n) +
                  ",\"lon\":2.0}\n");
        ASSERT_TRUE(ReadUntilLatitude(n, p));
        if (std::isnan(c.hdopAfter))
            EXPECT_TRUE(std::isnan(p.flHorizontalDilutionOfPrecision));
        else
            EXPECT_EQ(p.flHorizontalDilutionOfPrecision, c.hdopAfter);
        EXPECT_TRUE(p.stUTCTime == GPS_FIX_TIME{}) << "this fix came without a time";
    }
}

// A report whose position or speed cannot be is no fix: the last good fix
// stays. Each case is followed by a satellite report, so that the read that
// sees its HDOP has taken the case in too.
TEST_F(ModuleOverStandIn, PositionsOffTheGlobeAndNegativeSpeedsAreNoFix)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":1.0,\"lon\":2.0}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(1.0, p));

    const char* const bad[] = {
        "\"lat\":500,\"lon\":-999",   "\"lat\":90.0001,\"lon\":9",   "\"lat\":-90.5,\"lon\":9",
        "\"lat\":45,\"lon\":180.0001", "\"lat\":45,\"lon\":-181",     "\"lat\":45,\"lon\":9,\"speed\":-0.5",
        "\"lat\":1e300,\"lon\":9",
    };
    int hdop = 2;
    for (const char* fields : bad) {
        SCOPED_TRACE(fields);
        gpsd.Send(std::string("{\"class\":\"TPV\",\"mode\":3,") + fields + "}\n{\"class\":\"SKY\",\"hdop\":" +
                  std::to_string(hdop) + "}\n");
        ASSERT_TRUE(WaitFor([&] {
            return module.Read(device, p, kAnyAge) == gpsapi::ERROR_SUCCESS &&
                   p.flHorizontalDilutionOfPrecision == static_cast<float>(hdop);
        }));
        EXPECT_EQ(p.dblLatitude, 1.0);
        EXPECT_EQ(p.dblLongitude, 2.0);
        ++hdop;
    }

    // The edges of the globe and a standstill are fixes.
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":90,\"lon\":-180,\"speed\":0}\n");
    ASSERT_TRUE(ReadUntilLatitude(90.0, p));
    EXPECT_EQ(p.dblLongitude, -180.0);
    gpsd.Send("{\"class\":\"TPV\",\"mode\":2,\"lat\":-90,\"lon\":180}\n");
    ASSERT_TRUE(ReadUntilLatitude(-90.0, p));
    EXPECT_EQ(p.dblLongitude, 180.0);
}

// A report longer than the module holds is bad input, skipped to its end; the
// connection stays and the reports after it count.
TEST_F(ModuleOverStandIn, OverlongReportIsSkippedAndTheConnectionStays)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":1.0,\"lon\":2.0}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(1.0, p));

    for (std::size_t length : {9000u, 70000u}) {
        SCOPED_TRACE(length);
        std::string overlong = "{\"class\":\"TPV\",\"mode\":3,\"lat\":7.0,\"lon\":8.0,\"device\":\"";
        overlong += std::string(length, 'x') + "\"}\n";
        // Sent in pieces with reads between, as a slow line would arrive.
        for (std::size_t at = 0; at < overlong.size(); at += 4000) {
            gpsd.Send(overlong.substr(at, 4000));
            EXPECT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_SUCCESS);
        }
        const double next = static_cast<double>(length % 89);
        gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":" + std::to_string(next) + ",\"lon\":3.0}\n");
        ASSERT_TRUE(WaitFor([&] {
            const std::uint32_t result = module.Read(device, p, kAnyAge);
            EXPECT_EQ(result, gpsapi::ERROR_SUCCESS);
            return result == gpsapi::ERROR_SUCCESS && p.dblLatitude == next;
        }));
        EXPECT_EQ(p.dblLongitude, 3.0);
    }
}

// Lines on which libgps would parse for ever (a class named twice after a
// failed parse) never reach it: the reader goes on to the next good report.
// Broken, this test hangs in its first read and ends by the test timeout.
TEST_F(ModuleOverStandIn, ReportsThatWouldHangTheParserAreSkipped)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3}x{\"class\":\"TPV\"}\n"
              "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"x\":1}\n"
              "{\"class\":\"SKY\",\"satellites\":[{\"PRN\":1,\"x\":{\"class\":\"SKY\"}}]}\n"
              "{\"class\":\"TPV\",\"mode\":3,\"lat\":4.5,\"lon\":6.5}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(4.5, p));
    EXPECT_EQ(p.dblLongitude, 6.5);
}

TEST_F(ModuleOverStandIn, AgeCountsFromWhenTheFixArrived)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":1.0,\"lon\":2.0}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(1.0, p));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(module.Read(device, p, 0), gpsapi::ERROR_NOT_READY);
    EXPECT_EQ(module.Read(device, p, 60000), gpsapi::ERROR_SUCCESS);
}

TEST_F(ModuleOverStandIn, LostConnectionFailsEveryReadUntilClosed)
{
    gpsd.Send("{\"class\":\"TPV\",\"mode\":3,\"lat\":1.0,\"lon\":2.0}\n");
    GPS_POSITION p;
    ASSERT_TRUE(ReadUntilLatitude(1.0, p));
    gpsd.Drop();
    EXPECT_TRUE(WaitFor([&] { return module.Read(device, p, kAnyAge) == gpsapi::ERROR_NOT_CONNECTED; }));
    EXPECT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_NOT_CONNECTED);
    EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
    EXPECT_EQ(module.close(device), gpsapi::ERROR_INVALID_HANDLE) << "already closed";
    device = nullptr;
}

TEST(GpsapiModule, RefusesHandlesAndRecordsItDidNotHandOut)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    GPS_POSITION p;
    int notADevice = 0;
    EXPECT_EQ(module.Read(nullptr, p, kAnyAge), gpsapi::ERROR_INVALID_HANDLE);
    EXPECT_EQ(module.Read(&notADevice, p, kAnyAge), gpsapi::ERROR_INVALID_HANDLE);
    EXPECT_EQ(module.close(&notADevice), gpsapi::ERROR_INVALID_HANDLE);
    EXPECT_EQ(module.close(nullptr), gpsapi::ERROR_INVALID_HANDLE);

    StandInGpsd gpsd;
    WriteRegistry(std::to_string(gpsd.port));
    void* device = module.Open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(module.get(device, nullptr, kAnyAge, 0), gpsapi::ERROR_INVALID_PARAMETER);
    p = GPS_POSITION{};
    p.dwSize = 300;
    EXPECT_EQ(module.get(device, &p, kAnyAge, 0), gpsapi::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
    std::filesystem::remove(RegistryPath());
}

TEST(GpsapiModule, OpenFailsWithoutAGpsdOrWithABadAddress)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    const std::string nobody = std::to_string(FreePort());
    struct Case {
        std::string port, host;
    };
    const Case cases[] = {
        {nobody, "\"127.0.0.1\""},  // nothing listens there
        {"\"2947\"", "\"127.0.0.1\""},  // a port must be an integer
        {"0", "\"127.0.0.1\""},
        {"65536", "\"127.0.0.1\""},
        {nobody, "5"},              // a host must be a string
    };  // a name that cannot be found: OpenByName below
    for (const Case& c : cases) {
        WriteRegistry(c.port, c.host);
        EXPECT_EQ(module.Open(), nullptr) << c.port << " " << c.host;
    }
    std::filesystem::remove(RegistryPath());
}

// A host given by name is looked up (without holding the open for longer
// than its limit) and each of its addresses tried in turn.
TEST(GpsapiModule, OpenFindsAHostByName)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    StandInGpsd gpsd;  // on 127.0.0.1 only: "localhost" may give ::1 first, which refuses
    WriteRegistry(std::to_string(gpsd.port), "\"localhost\"");
    void* device = module.Open();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(gpsd.Accept());
    EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
    std::filesystem::remove(RegistryPath());
}

// A listener whose accept queue is full: the connects of a test that are never
// accepted fill it, and the kernel then drops every new connection's SYN, so
// that a connect waits for an answer that never comes (as with a host that
// drops packets). The open gives up on its own.
TEST(GpsapiModule, OpenGivesUpOnAListenerThatNeverAccepts)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    a = Loopback(PortOf(listener));
    std::vector<int> waiting;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        waiting.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            continue;
        ASSERT_EQ(errno, EINPROGRESS);
        pollfd p{fd, POLLOUT, 0};
        full = poll(&p, 1, 500) == 0;  // still no answer: the queue takes no more
    }
    ASSERT_TRUE(full);

    WriteRegistry(std::to_string(PortOf(listener)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(module.Open(), nullptr);
    // A generous guard over the open's own limit of a few seconds: a limit many
    // times longer, or the kernel's own give-up (over two minutes), breaks it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kOpenGuard);

    for (int fd : waiting)
        close(fd);
    close(listener);
    std::filesystem::remove(RegistryPath());
}

// ---------------------------------------------------------------------------
// A host name looked up where the test decides what the name server does. The
// open runs in the probe, a process of its own, inside a network and a view of
// the files of its own: the network has only a loopback, and /etc/resolv.conf
// names a server on 127.0.0.1 that the test holds, so nothing the lookup sends
// can leave this computer. The name server's own patience is set far beyond
// the open's limit, so that only the module can end the wait.

enum class NameServer {
    Silent,  // takes the questions and never answers
    None,    // nothing listens: the lookup fails at once
};

void PrintTo(NameServer server, std::ostream* out)
{
    *out << (server == NameServer::Silent ? "a name server that never answers" : "no name server");
}

// Exit codes of the process that sets up the network and runs the probe.
constexpr int kNoPrivateNetwork = 90;  // the system lets us make none
constexpr int kSetupFailed = 91;
constexpr int kNeverAsked = 92;        // the silent server got no question

bool WriteText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
}

// In the forked child: a user namespace first when not root, then a mount and
// a network namespace.
int EnterPrivateNetwork()
{
    if (geteuid() != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER) != 0)
            return kNoPrivateNetwork;
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return kNoPrivateNetwork;
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
        return kNoPrivateNetwork;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return kSetupFailed;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &loopback) != 0)
        return kSetupFailed;
    loopback.ifr_flags |= IFF_UP;
    if (ioctl(s, SIOCSIFFLAGS, &loopback) != 0)
        return kSetupFailed;
    close(s);
    return 0;
}

int RunProbeInPrivateNetwork(NameServer server, const std::string& folder)
{
    if (const int code = EnterPrivateNetwork(); code != 0)
        return code;
    // A gpsd that takes connections on the loopback: an open that gave up on
    // the name and went to this computer instead would find it.
    sockaddr_in gpsd = Loopback(2947);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&gpsd), sizeof gpsd) != 0 || listen(listener, 16) != 0)
        return kSetupFailed;
    int question = -1;
    if (server == NameServer::Silent) {
        sockaddr_in a = Loopback(53);
        question = socket(AF_INET, SOCK_DGRAM, 0);
        const int stream = socket(AF_INET, SOCK_STREAM, 0);
        if (bind(question, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            bind(stream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(stream, 16) != 0)
            return kSetupFailed;
    }
    if (mount((folder + "/resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return kSetupFailed;
    if (std::filesystem::exists("/etc/nsswitch.conf") &&
        mount((folder + "/nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
        return kSetupFailed;
    const pid_t probe = fork();
    if (probe < 0)
        return kSetupFailed;
    if (probe == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl(QM_GPSD_OPEN_PROBE, QM_GPSD_OPEN_PROBE, static_cast<char*>(nullptr));
        _exit(kSetupFailed);
    }
    int status = 0;
    while (waitpid(probe, &status, 0) < 0) {
    }
    if (!WIFEXITED(status))
        return kSetupFailed;
    char datagram[512];
    if (question >= 0 && recv(question, datagram, sizeof datagram, MSG_DONTWAIT) <= 0)
        return kNeverAsked;
    return WEXITSTATUS(status);
}

class OpenByName : public ::testing::TestWithParam<NameServer> {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qm-resolver-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // Patience of 30 s and five tries: far longer than any open may wait.
        std::ofstream(folder + "/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
        std::ofstream(folder + "/nsswitch.conf") << "hosts: files dns\n";
        WriteRegistry("2947", "\"gpsd.quellmark.test\"");  // in no hosts file
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        std::filesystem::remove(RegistryPath());
    }
    std::string folder;
};

TEST_P(OpenByName, GivesUpInTimeWhenTheNameCannotBeFound)
{
    const auto start = std::chrono::steady_clock::now();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RunProbeInPrivateNetwork(GetParam(), folder));
    int status = 0;
    // Far past the guard, a probe that never gives up is ended here.
    const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60s);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ended) << "the open was still waiting for the name after a minute";
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kNoPrivateNetwork)
        GTEST_SKIP() << "this system lets the test make no network of its own (as root, or in a user "
                        "namespace), and a name lookup outside one could reach a real name server";
    ASSERT_NE(code, kSetupFailed) << "the private network or its resolver file could not be set up";
    ASSERT_NE(code, kNeverAsked) << "the lookup never asked the test's name server";
    EXPECT_EQ(code, 0) << "1: the open gave a device; 2: the module is missing";
    EXPECT_LT(took, kOpenGuard);
}

INSTANTIATE_TEST_SUITE_P(GpsapiModule, OpenByName, ::testing::Values(NameServer::Silent, NameServer::None),
                         [](const auto& info) {
                             return info.param == NameServer::Silent ? std::string("ServerNeverAnswers")
                                                                     : std::string("NoServerListens");
                         });

// ---------------------------------------------------------------------------
// gpsd itself, started by gpsfake, replaying our log once.

class GpsFake {
public:
    // once: the log is replayed one time and gpsfake then ends, taking its gpsd
    // with it; otherwise the log plays over and over until the test kills it.
    GpsFake(int port, const char* cycle = "0.1", bool once = true, const std::string& log = QM_GPSD_FIXTURE)
    {
        // Orphans of what we start (gpsd, once gpsfake is gone) come back to us to be reaped.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        const std::string portText = std::to_string(port);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (once)
                execlp("gpsfake", "gpsfake", "-1", "-q", "-P", portText.c_str(), "-c", cycle, log.c_str(),
                       static_cast<char*>(nullptr));
            else
                execlp("gpsfake", "gpsfake", "-q", "-P", portText.c_str(), "-c", cycle, log.c_str(),
                       static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_);
    }
    ~GpsFake() { Kill(); }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    bool Started() const { return pid_ > 0; }

    // gpsfake ignores polite requests to end, so both it and its gpsd are killed.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        WaitFor([] { return waitpid(-1, nullptr, WNOHANG) < 0; }, 5s);
        std::remove(("/tmp/gpsfake-" + std::to_string(pid_) + ".sock").c_str());
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class GpsdIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = FreePort();
        WriteRegistry(std::to_string(port));
    }
    void TearDown() override { std::filesystem::remove(RegistryPath()); }
    // Opens as soon as gpsd takes connections.
    void* OpenWhenReady(Module& module)
    {
        void* device = nullptr;
        WaitFor([&] { return (device = module.Open()) != nullptr; });
        return device;
    }
    int port = 0;
};

// Through the program's binding, for a receiver that sends its satellites in
// view (gpsd then sends satellite reports) and for one that sends only RMC,
// GGA and GSA (no satellite report; the HDOP comes from the GSA itself).
class GpsdFeeds : public GpsdIntegration, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        GpsdIntegration::SetUp();
        platform::SetModuleLoader(&loader);
        ResetSharedState();
        ExitProc = nullptr;
        GpsApiLoaded = false;
        LoadGpsApi();
    }
    void TearDown() override
    {
        (void)CloseGpsDevice();
        RunExitProcs();
        platform::SetModuleLoader(nullptr);
        GpsdIntegration::TearDown();
    }
    std::string Log() const { return std::filesystem::path(QM_GPSD_FIXTURE).parent_path() / GetParam(); }
    platform::DlopenLoader loader{QM_PROGRAM_DIR};
};

TEST_P(GpsdFeeds, PositionsSpeedAndHdopReachTheSharedState)
{
    GpsFake gpsd(port, "0.1", true, Log());
    ASSERT_TRUE(gpsd.Started());
    ASSERT_TRUE(GpsApiLoaded);
    ASSERT_TRUE(WaitFor([] { return OpenGpsDevice(); }));

    // HDOP 1.5 rates 40. gpsd may first see the log part way through a
    // second, and its first report then holds a position without course and
    // speed: wait for a poll that brings all of them.
    EXPECT_TRUE(WaitFor([] { return PollGpsApi() && FixQuality == 40 && Speed > 0; }));
    EXPECT_NEAR(CurLat, 45.4642, 1e-6);
    EXPECT_NEAR(CurLon, 9.19, 1e-6);
    EXPECT_NEAR(Heading, 90.0, 1e-3);
    EXPECT_NEAR(Speed, 18.52, 0.01) << "10 knots in km/h";

    EXPECT_TRUE(CloseGpsDevice());
    EXPECT_EQ(hGpsDevice, nullptr);
    RunExitProcs();
    EXPECT_FALSE(GpsApiLoaded);
}

// The driver hands its last fix out for as long as it is younger than the
// maximum age the program asks for; the program's poll stops counting it
// soon after the receiver's last fix, well within that age.
TEST_P(GpsdFeeds, OnceTheFeedEndsThePollStopsCountingTheLastFix)
{
    GpsFake gpsd(port, "0.1", true, Log());
    ASSERT_TRUE(gpsd.Started());
    ASSERT_TRUE(WaitFor([] { return OpenGpsDevice(); }));
    Module module;
    ASSERT_TRUE(module.Ready());
    GPS_POSITION p;
    // The log's last fix, at 12:30:21, has come.
    const GPS_FIX_TIME last{2024, 3, 0, 17, 12, 30, 21, 0};
    ASSERT_TRUE(WaitFor([&] {
        return module.Read(hGpsDevice, p, kAnyAge) == gpsapi::ERROR_SUCCESS && p.stUTCTime == last;
    }));
    const auto lastCame = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor([] { return !PollGpsApi(); }));
    // A generous guard: what the driver hands out is younger than the maximum
    // age, yet no update.
    EXPECT_LT(std::chrono::steady_clock::now() - lastCame, std::chrono::milliseconds(GpsMaximumAgeMs));
    EXPECT_EQ(module.Read(hGpsDevice, p, GpsMaximumAgeMs), gpsapi::ERROR_SUCCESS);
    EXPECT_TRUE(p.stUTCTime == last);
}

INSTANTIATE_TEST_SUITE_P(Receivers, GpsdFeeds, ::testing::Values("drive.nmea", "rmc_gga_gsa.nmea"),
                         [](const auto& info) {
                             return std::string(info.param) == "drive.nmea" ? "WithSatellitesInView"
                                                                              : "RmcGgaGsaOnly";
                         });

TEST_F(GpsdIntegration, ReadsFailOnceTheStoppedFeedIsOlderThanAsked)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    GpsFake gpsd(port);
    ASSERT_TRUE(gpsd.Started());
    void* device = OpenWhenReady(module);
    ASSERT_NE(device, nullptr);
    GPS_POSITION p;
    ASSERT_TRUE(WaitFor([&] { return module.Read(device, p, 1000) == gpsapi::ERROR_SUCCESS; }));
    // The log is replayed once; afterwards gpsd stays up with nothing to say.
    EXPECT_TRUE(WaitFor([&] { return module.Read(device, p, 1000) == gpsapi::ERROR_NOT_READY; }, 30s));
    EXPECT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_SUCCESS) << "the old fix is still there";
    EXPECT_NEAR(p.dblLatitude, 45.4642, 1e-6);
    EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
}

TEST_F(GpsdIntegration, GpsdDyingMidwayFailsReadsAndANewOpenConnects)
{
    Module module;
    ASSERT_TRUE(module.Ready());
    GPS_POSITION p;
    {
        // Played over and over until killed: a log played once can run out
        // before a loaded machine has read its first fix.
        GpsFake gpsd(port, "0.1", false);
        ASSERT_TRUE(gpsd.Started());
        void* device = OpenWhenReady(module);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(WaitFor([&] { return module.Read(device, p, kAnyAge) == gpsapi::ERROR_SUCCESS; }));
        gpsd.Kill();
        EXPECT_TRUE(WaitFor([&] { return module.Read(device, p, kAnyAge) == gpsapi::ERROR_NOT_CONNECTED; }));
        EXPECT_EQ(module.Read(device, p, kAnyAge), gpsapi::ERROR_NOT_CONNECTED);
        EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
        EXPECT_EQ(module.Open(), nullptr) << "nobody listens now";
    }
    // The second gpsd listens on a port of its own (the old one may have gone
    // to another test running beside this one) and plays its log over and over,
    // as a fix no older than a second is asked for.
    port = FreePort();
    WriteRegistry(std::to_string(port));
    GpsFake again(port, "0.1", false);
    ASSERT_TRUE(again.Started());
    void* device = OpenWhenReady(module);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(WaitFor([&] { return module.Read(device, p, 1000) == gpsapi::ERROR_SUCCESS; }));
    EXPECT_NEAR(p.dblLongitude, 9.19, 1e-6);
    EXPECT_EQ(module.close(device), gpsapi::ERROR_SUCCESS);
}

}  // namespace
