// What the serial reader costs and how fresh the texts are that it hands to
// the parser, against a 1 Hz receiver paced as a 9600 baud line sends
// (nmea-sim's burst in a child process, so that only the reader's side is
// measured):
//   - CPU time of the whole process per minute: idle (port open, no data),
//     while receiving, and after the receiver was unplugged (the line hung up
//     under the running reader), from getrusage over each phase scaled to a
//     minute; for the unplugged phase also the state queries a second;
//   - for each receiver, the full burst (RMC, VTG, GGA, GSA, three GSV, GLL)
//     and one sending only RMC, GGA and GSA: the age of the first RMC of each
//     new slot text when it was stored (from the moment the receiver finished
//     sending that RMC to the tick the slot records), median and 95th
//     percentile, the interval between new texts, how many texts hold a
//     burst's RMC and GSA whole (what the parser reads), and the share of the
//     bursts sent whose RMC led a text of its own.
// Usage: bench_reader [idle s] [receiving s] [freshness s per receiver] [unplugged s]
#include "bench/measure.h"
#include "gps/com_port.h"
#include "gps/reader_thread.h"
#include "gps/synchronize.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "core/shared_state.h"
#include "tools/nmea-sim/nmea_sim.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The real ports, counting the state queries the reader makes.
class CountingPorts final : public platform::SerialPorts {
public:
    explicit CountingPorts(platform::SerialPorts& inner) : inner_(inner) {}
    std::atomic<std::uint64_t> stateQueries{0};

    HANDLE Open(const std::u16string& n, std::uint32_t a, std::uint32_t s, std::uint32_t c) override
    {
        return inner_.Open(n, a, s, c);
    }
    bool Close(HANDLE h) override { return inner_.Close(h); }
    bool SetupComm(HANDLE h, std::uint32_t i, std::uint32_t o) override { return inner_.SetupComm(h, i, o); }
    bool GetCommState(HANDLE h, DCB& d) override
    {
        ++stateQueries;
        return inner_.GetCommState(h, d);
    }
    bool SetCommState(HANDLE h, const DCB& d) override { return inner_.SetCommState(h, d); }
    bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t) override { return inner_.GetCommTimeouts(h, t); }
    bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t) override { return inner_.SetCommTimeouts(h, t); }
    bool EscapeCommFunction(HANDLE h, std::uint32_t f) override { return inner_.EscapeCommFunction(h, f); }
    bool PurgeComm(HANDLE h, std::uint32_t f) override { return inner_.PurgeComm(h, f); }
    bool ReadFile(HANDLE h, void* b, std::uint32_t n, std::uint32_t& r) override { return inner_.ReadFile(h, b, n, r); }

private:
    platform::SerialPorts& inner_;
};

// The sentences of a burst, each with its CR LF.
std::vector<std::string> Sentences(const std::string& burst)
{
    std::vector<std::string> out;
    std::size_t from = 0, eol = 0;
    while ((eol = burst.find("\r\n", from)) != std::string::npos) {
        out.push_back(burst.substr(from, eol + 2 - from));
        from = eol + 2;
    }
    return out;
}

// What a receiver of each kind sends for one fix. RMC comes first in both.
std::string FullBurst(const nmeasim::Fix& fix) { return nmeasim::Burst(fix); }

std::string SmallBurst(const nmeasim::Fix& fix)
{
    std::string out;
    for (const std::string& s : Sentences(nmeasim::Burst(fix)))
        if (s.rfind("$GPRMC,", 0) == 0 || s.rfind("$GPGGA,", 0) == 0 || s.rfind("$GPGSA,", 0) == 0)
            out += s;
    return out;
}

// The receiver: idle until told on `control` what to send ('f' full bursts,
// 's' small ones), then a burst a second paced at 9600 baud, reporting
// "<RMC time> <ns when the RMC was sent>" for each on `report`. Ends (and so
// hangs up the line) when `control` closes.
[[noreturn]] void Receiver(nmeasim::Pty& pty, int control, int report)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    char mode = 0;
    if (read(control, &mode, 1) != 1)
        _exit(0);
    nmeasim::Fix fix;
    std::int64_t next = NowNs();
    for (;;) {
        const std::string burst = mode == 's' ? SmallBurst(fix) : FullBurst(fix);
        const std::size_t rmcEnd = burst.find("\r\n") + 2;
        pty.Send(burst.substr(0, rmcEnd), nmeasim::ByteNsAt9600);
        const std::int64_t rmcSent = NowNs();
        pty.Send(burst.substr(rmcEnd), nmeasim::ByteNsAt9600);
        const std::string line = std::to_string(fix.secondOfDay) + " " + std::to_string(rmcSent) + "\n";
        (void)!write(report, line.data(), line.size());
        nmeasim::Advance(fix, 1.0);
        next += 1'000'000'000LL;
        for (;;) {
            pollfd p{control, POLLIN, 0};
            const int wait = static_cast<int>(std::max<std::int64_t>(0, (next - NowNs()) / 1'000'000));
            if (poll(&p, 1, wait) <= 0)
                break;
            if (read(control, &mode, 1) != 1)
                _exit(0);  // closed: hang up
        }
    }
}

void RunEventLoop(QCoreApplication& app, int seconds)
{
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
}

// RMC time of day (seconds) of the first RMC in the text, when that sentence
// is whole up to its checksum (the parser takes the first RMC, whole or not).
bool FirstRmc(const std::string& text, std::uint32_t& id)
{
    const std::size_t at = text.find("$GPRMC");
    if (at == std::string::npos || text.size() < at + 13)
        return false;
    const std::size_t star = text.find('*', at);
    if (star == std::string::npos || text.size() < star + 3 || text.find('$', at + 1) < star)
        return false;
    const std::string hhmmss = text.substr(at + 7, 6);
    if (hhmmss.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = std::uint32_t(std::stoi(hhmmss.substr(0, 2)) * 3600 + std::stoi(hhmmss.substr(2, 2)) * 60 +
                       std::stoi(hhmmss.substr(4, 2)));
    return true;
}

// Whether the text holds the sentences of one burst from its RMC to `last`, whole.
bool HoldsWholeBurst(const std::string& text, const char* last)
{
    std::size_t at = 0;
    while ((at = text.find("$GPRMC,", at)) != std::string::npos) {
        const std::size_t next = text.find("$GPRMC,", at + 1);
        const std::size_t end = text.find(last, at);
        // Whole up to its checksum, as the parser cuts it (the reader trims the line end).
        const std::size_t star = end == std::string::npos ? end : text.find('*', end);
        if (end != std::string::npos && (next == std::string::npos || end < next) && star != std::string::npos &&
            text.size() >= star + 3)
            return true;
        at += 1;
    }
    return false;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Freshness {
    std::vector<double> agesMs;
    std::vector<double> intervalsMs;
    std::size_t texts = 0;
    std::size_t whole = 0;
    std::size_t noRmc = 0;
    std::size_t sent = 0;  // bursts sent while watching, less the first and last
    std::size_t led = 0;   // of those, bursts whose RMC was the first of a text
};

// Watches the slot for `seconds` and relates each new text to the moment its
// first RMC was sent, from the receiver's reports (gathered into `sent`).
Freshness Watch(QCoreApplication& app, int seconds, int report, const char* lastSentence,
                std::map<std::uint32_t, std::int64_t>& sent)
{
    struct Seen {
        std::uint32_t id;
        bool hasRmc;
        std::uint32_t storedAt;
    };
    std::vector<Seen> seen;
    Freshness f;
    std::string last = GpsThread->ReadNmeaBuffer();
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::uint32_t storedAt = 0;
        const std::string text = GpsThread->ReadNmeaBuffer(&storedAt);
        if (text == last)
            return;
        last = text;
        Seen s{0, false, storedAt};
        s.hasRmc = FirstRmc(text, s.id);
        seen.push_back(s);
        ++f.texts;
        f.whole += HoldsWholeBurst(text, lastSentence);
    });
    const std::int64_t watchStart = NowNs();
    watch.start(1);
    RunEventLoop(app, seconds);
    watch.stop();

    std::string pending;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(report, buffer, sizeof buffer)) > 0)
        pending.append(buffer, std::size_t(n));
    std::size_t from = 0, eol = 0;
    while ((eol = pending.find('\n', from)) != std::string::npos) {
        unsigned long id = 0;
        long long ns = 0;
        if (std::sscanf(pending.c_str() + from, "%lu %lld", &id, &ns) == 2)
            sent[std::uint32_t(id)] = ns;
        from = eol + 1;
    }
    std::map<std::uint32_t, bool> ledText;
    for (const Seen& s : seen)
        if (s.hasRmc)
            ledText[s.id] = true;
    const std::int64_t watchEnd = NowNs();
    for (const auto& [id, ns] : sent)
        if (ns > watchStart + 2'000'000'000LL && ns < watchEnd - 2'000'000'000LL) {
            ++f.sent;
            f.led += ledText.count(id);
        }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i > 0)
            f.intervalsMs.push_back(double(std::uint32_t(seen[i].storedAt - seen[i - 1].storedAt)));
        const auto it = seen[i].hasRmc ? sent.find(seen[i].id) : sent.end();
        if (it == sent.end()) {
            ++f.noRmc;
            continue;
        }
        // The tick count is CLOCK_MONOTONIC in ms, wrapped at 2^32.
        const std::uint32_t sentTick = static_cast<std::uint32_t>(it->second / 1'000'000);
        f.agesMs.push_back(double(std::int32_t(seen[i].storedAt - sentTick)));
    }
    return f;
}

void Print(const char* name, std::size_t burstBytes, const Freshness& f)
{
    std::printf("%s receiver (%zu bytes a second): %zu new texts, %zu with a burst's RMC to GSA whole, %zu without "
                "a usable first RMC; %zu of %zu bursts (%.1f%%) led a text of their own\n",
                name, burstBytes, f.texts, f.whole, f.noRmc, f.led, f.sent,
                f.sent ? 100.0 * double(f.led) / double(f.sent) : 0.0);
    std::printf("  age of the first RMC when stored: median %.0f ms, 95th percentile %.0f ms, largest %.0f ms\n",
                Percentile(f.agesMs, 0.5), Percentile(f.agesMs, 0.95), Percentile(f.agesMs, 1.0));
    std::printf("  interval between new texts: median %.0f ms, 95th percentile %.0f ms\n",
                Percentile(f.intervalsMs, 0.5), Percentile(f.intervalsMs, 0.95));
}

}  // namespace

int main(int argc, char** argv)
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int receivingSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int freshSeconds = argc > 3 ? std::max(10, std::atoi(argv[3])) : 60;
    const int unpluggedSeconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;

    char pattern[] = "/tmp/qm-bench-reader-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string link = folder + "/dev/com7";
    (void)!system(("mkdir -p " + folder + "/dev").c_str());

    nmeasim::Pty pty;
    if (symlink(pty.SlavePath().c_str(), link.c_str()) != 0) {
        std::perror("symlink");
        return 1;
    }
    int control[2], report[2];
    if (pipe(control) != 0 || pipe(report) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(control[1]);
        close(report[0]);
        Receiver(pty, control[0], report[1]);
    }
    close(control[0]);
    close(report[1]);
    pty.CloseMaster();  // the child's copy drives the line
    fcntl(report[0], F_SETFL, O_NONBLOCK);

    QCoreApplication app(argc, argv);
    platform::SetProgramFolderForTesting(folder);
    CountingPorts ports(platform::CurrentSerialPorts());
    platform::SetSerialPorts(&ports);
    GpsRunning = true;
    if (!OpenCOMPort("com7") || !SetupCOMPort()) {
        std::fprintf(stderr, "cannot open the simulator's line\n");
        return 1;
    }
    StartGpsThread();

    // Idle: the port is open and the reader runs, but the line says nothing.
    double cpu0 = CpuSeconds();
    RunEventLoop(app, idleSeconds);
    const double idlePerMinute = (CpuSeconds() - cpu0) * 60.0 / idleSeconds;

    // Receiving: one full burst a second.
    (void)!write(control[1], "f", 1);
    RunEventLoop(app, 5);  // settle into the stream
    cpu0 = CpuSeconds();
    RunEventLoop(app, receivingSeconds);
    const double receivingPerMinute = (CpuSeconds() - cpu0) * 60.0 / receivingSeconds;

    // Freshness, full bursts and then small ones. Watching the slot every
    // millisecond costs CPU of its own, hence phases apart from the above.
    std::map<std::uint32_t, std::int64_t> sent;  // RMC time -> when it was sent
    const Freshness full = Watch(app, freshSeconds, report[0], "$GPGSA,", sent);
    (void)!write(control[1], "s", 1);
    RunEventLoop(app, 12);  // the texts of full bursts have left the slot
    const Freshness small = Watch(app, freshSeconds, report[0], "$GPGSA,", sent);

    // Unplugged: the receiver goes away under the running reader.
    close(control[1]);
    waitpid(child, nullptr, 0);
    RunEventLoop(app, 1);
    cpu0 = CpuSeconds();
    const std::uint64_t queries0 = ports.stateQueries;
    RunEventLoop(app, unpluggedSeconds);
    const double unpluggedPerMinute = (CpuSeconds() - cpu0) * 60.0 / unpluggedSeconds;
    const double queriesPerSecond = double(ports.stateQueries - queries0) / unpluggedSeconds;

    PauseGpsThread();
    CloseCOMPort();
    StopGpsThread();
    platform::SetSerialPorts(nullptr);
    unlink(link.c_str());
    (void)!system(("rm -rf " + folder).c_str());

    std::printf("reader CPU, whole process: idle %.1f ms/min, receiving %.1f ms/min, unplugged %.1f ms/min "
                "(%.0f state queries a second)\n",
                idlePerMinute * 1000, receivingPerMinute * 1000, unpluggedPerMinute * 1000, queriesPerSecond);
    Print("full burst", FullBurst(nmeasim::Fix{}).size(), full);
    Print("RMC+GGA+GSA", SmallBurst(nmeasim::Fix{}).size(), small);
    return 0;
}
