// What the serial reader costs and how fresh its texts are, against a 1 Hz
// receiver paced as a 9600 baud line sends (nmea-sim in a child process, so
// that only the reader's side is measured):
//   - CPU time of the whole process per minute, idle (port open, no data) and
//     while receiving, from getrusage over a phase scaled to a minute;
//   - the delay from the end of a burst to the first slot text that holds it
//     whole, median and 95th percentile.
// Usage: bench_reader [idle seconds] [receiving seconds] [latency seconds]
#include "gps/com_port.h"
#include "gps/reader_thread.h"
#include "gps/synchronize.h"
#include "platform/program_folder.h"
#include "core/shared_state.h"
#include "tools/nmea-sim/nmea_sim.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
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

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

double CpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The receiver: waits for a byte on `control`, then sends a burst a second,
// paced at 9600 baud, and reports "<RMC time> <end ns>" for each on `report`.
// Ends when `control` closes.
[[noreturn]] void Receiver(nmeasim::Pty& pty, int control, int report)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    char go = 0;
    if (read(control, &go, 1) != 1)
        _exit(0);
    nmeasim::Fix fix;
    std::int64_t next = NowNs();
    for (;;) {
        pty.Send(nmeasim::Burst(fix), nmeasim::ByteNsAt9600);
        const std::string line = std::to_string(fix.secondOfDay) + " " + std::to_string(NowNs()) + "\n";
        (void)!write(report, line.data(), line.size());
        nmeasim::Advance(fix, 1.0);
        next += 1'000'000'000LL;
        pollfd p{control, POLLIN, 0};
        const int wait = static_cast<int>(std::max<std::int64_t>(0, (next - NowNs()) / 1'000'000));
        if (poll(&p, 1, wait) > 0)
            _exit(0);  // closed: the parent is done
    }
}

void RunEventLoop(QCoreApplication& app, int seconds)
{
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
}

// The bursts a text holds whole: RMC time of each burst whose closing GLL
// sentence is in the text too.
std::vector<std::uint32_t> WholeBursts(const std::string& text)
{
    std::vector<std::uint32_t> ids;
    std::size_t at = 0;
    while ((at = text.find("$GPRMC,", at)) != std::string::npos) {
        const std::size_t next = text.find("$GPRMC,", at + 1);
        const std::size_t end = text.find("$GPGLL,", at);
        const std::size_t close = end == std::string::npos ? end : text.find("\r\n", end);
        if (end != std::string::npos && close != std::string::npos && (next == std::string::npos || end < next)) {
            const std::string hhmmss = text.substr(at + 7, 6);
            if (hhmmss.size() == 6 && hhmmss.find_first_not_of("0123456789") == std::string::npos) {
                const int h = std::stoi(hhmmss.substr(0, 2)), m = std::stoi(hhmmss.substr(2, 2)),
                          s = std::stoi(hhmmss.substr(4, 2));
                ids.push_back(std::uint32_t(h * 3600 + m * 60 + s));
            }
        }
        at += 1;
    }
    return ids;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv)
{
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int receivingSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int latencySeconds = argc > 3 ? std::max(5, std::atoi(argv[3])) : 40;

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

    // Receiving: one burst a second.
    (void)!write(control[1], "g", 1);
    RunEventLoop(app, 3);  // settle into the stream
    cpu0 = CpuSeconds();
    RunEventLoop(app, receivingSeconds);
    const double receivingPerMinute = (CpuSeconds() - cpu0) * 60.0 / receivingSeconds;

    // Freshness: watch the slot every millisecond (this costs CPU of its own,
    // hence a phase apart from the one above).
    std::map<std::uint32_t, std::int64_t> seen;
    std::string last;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::string text = GpsThread->ReadNmeaBuffer();
        if (text == last)
            return;
        last = text;
        const std::int64_t now = NowNs();
        for (std::uint32_t id : WholeBursts(text))
            seen.emplace(id, now);
    });
    watch.start(1);
    const std::int64_t latencyStart = NowNs();
    RunEventLoop(app, latencySeconds);
    watch.stop();

    std::map<std::uint32_t, std::int64_t> ended;
    std::string pending;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0)
        pending.append(buffer, std::size_t(n));
    std::size_t from = 0, eol = 0;
    while ((eol = pending.find('\n', from)) != std::string::npos) {
        unsigned long id = 0;
        long long ns = 0;
        if (std::sscanf(pending.c_str() + from, "%lu %lld", &id, &ns) == 2 && ns >= latencyStart)
            ended.emplace(std::uint32_t(id), ns);
        from = eol + 1;
    }
    std::vector<double> delays;
    std::size_t missed = 0;
    for (const auto& [id, end] : ended) {
        const auto it = seen.find(id);
        if (it != seen.end())
            delays.push_back(double(it->second - end) / 1e6);
        else if (end < NowNs() - 8'000'000'000LL)
            ++missed;  // old enough to have shown up, never whole in one text
    }

    PauseGpsThread();
    CloseCOMPort();
    StopGpsThread();
    close(control[1]);
    waitpid(child, nullptr, 0);
    unlink(link.c_str());
    (void)!system(("rm -rf " + folder).c_str());

    std::printf("reader CPU, whole process: idle %.1f ms/min, receiving %.1f ms/min\n", idlePerMinute * 1000,
                receivingPerMinute * 1000);
    std::printf("burst size %zu bytes, size limit of one read call %zu bytes\n",
                nmeasim::Burst(nmeasim::Fix{}).size(), ReadSizeLimit);
    std::printf("end of burst to its text in the slot: median %.0f ms, 95th percentile %.0f ms "
                "(%zu bursts seen whole, %zu only split across texts)\n",
                Percentile(delays, 0.5), Percentile(delays, 0.95), delays.size(), missed);
    return 0;
}
