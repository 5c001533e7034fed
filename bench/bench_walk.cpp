// The main window guiding a walker, with its real once-a-second timer, fed by
// nmea-sim at 1 Hz paced as a 9600 baud line (a child process, so that only
// the program's side is measured). In COM mode the window reads the
// simulator's pseudo-terminal through dev/com7; in driver mode a gpsd of its
// own reads that pseudo-terminal and the gpsapi module reads gpsd. The
// receiver sends its full burst (RMC, VTG, GGA, GSA, three GSV, GLL) or only
// RMC, GGA and GSA.
//
// The distance label is watched every millisecond; each second of the walk
// straight at the target gives its own whole number of metres, so every change
// of the label tells which burst it shows. Over every phase of the receiver's
// second against the timer's:
//   - share of the bursts shown: bursts whose position ever reached the label,
//     of those the receiver finished sending;
//   - interval between changes of the label (median, 95th percentile, largest);
//   - age at first display: from the end of a burst on the pseudo-terminal to
//     the moment the label first shows its position;
//   - age on screen, averaged over time: at each moment (sampled every 10 ms),
//     now minus the end of the burst whose position the label shows; what a
//     user glancing at the screen at a random moment meets;
//   - CPU of the whole process (getrusage), idle (window up, no source) and
//     while navigating, over a real phase scaled to ten minutes; in driver mode
//     gpsd's own CPU beside it;
//   - peak memory (resident high-water mark) after navigating.
//
// Usage: bench_walk com|driver [full|small] [age seconds] [cpu seconds] [idle seconds]
#include "tests/support/free_port.h"
#include "bench/measure.h"
#include "core/shared_state.h"
#include "favorites/image_loader_binding.h"
#include "gps/position_source.h"
#include "platform/program_folder.h"
#include "screen/form1.h"
#include "screen/pictures.h"
#include "tools/nmea-sim/walk.h"

#include <GeographicLib/Geodesic.hpp>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// utime + stime of another process, in seconds.
double CpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

long PeakKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The receiver: waits for a byte on `control`, then sends second k of the walk
// every `periodNs`, paced at 9600 baud, and reports "<k> <end ns>" on `report`.
[[noreturn]] void Receiver(const std::function<std::string(int)>& burstAt, nmeasim::Pty& pty, int control, int report,
                           std::int64_t periodNs)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    char go = 0;
    if (read(control, &go, 1) != 1)
        _exit(0);
    std::int64_t next = NowNs();
    for (int k = 0;; ++k) {
        pty.Send(burstAt(k), nmeasim::ByteNsAt9600);
        const std::string line = std::to_string(k) + " " + std::to_string(NowNs()) + "\n";
        (void)!write(report, line.data(), line.size());
        next += periodNs;
        pollfd p{control, POLLIN, 0};
        const int wait = static_cast<int>(std::max<std::int64_t>(0, (next - NowNs()) / 1'000'000));
        if (poll(&p, 1, wait) > 0)
            _exit(0);
    }
}

void Run(QApplication& app, int seconds)
{
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
}

// Only the RMC, GGA and GSA sentences of a burst.
std::string SmallBurst(const std::string& burst)
{
    std::string out;
    std::size_t from = 0, eol = 0;
    while ((eol = burst.find("\r\n", from)) != std::string::npos) {
        const std::string sentence = burst.substr(from, eol + 2 - from);
        if (sentence.rfind("$GPRMC,", 0) == 0 || sentence.rfind("$GPGGA,", 0) == 0 ||
            sentence.rfind("$GPGSA,", 0) == 0)
            out += sentence;
        from = eol + 2;
    }
    return out;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "com";
    if (mode != "com" && mode != "driver") {
        std::fprintf(stderr, "usage: bench_walk com|driver [age seconds] [cpu seconds] [idle seconds]\n");
        return 2;
    }
    const bool driver = mode == "driver";
    int arg = 2;
    std::string bursts = "full";
    if (argc > arg && (std::strcmp(argv[arg], "full") == 0 || std::strcmp(argv[arg], "small") == 0))
        bursts = argv[arg++];
    const bool small = bursts == "small";
    const int ageSeconds = argc > arg ? std::max(20, std::atoi(argv[arg])) : 60;
    const int cpuSeconds = argc > arg + 1 ? std::max(10, std::atoi(argv[arg + 1])) : 60;
    const int idleSeconds = argc > arg + 2 ? std::max(5, std::atoi(argv[arg + 2])) : 30;

    // Straight at a target 3 km away: the distance shrinks 1.4 m every second.
    nmeasim::WalkPlan plan;
    plan.track = nmeasim::StraightTrack({45.4642, 9.19}, 45, 2500);
    plan.settleSeconds = 0;
    const nmeasim::Walk walk(plan);
    const std::function<std::string(int)> burstAt = [&](int k) {
        return small ? SmallBurst(walk.BurstAt(k)) : walk.BurstAt(k);
    };
    double targetLat = 0, targetLon = 0;
    GeographicLib::Geodesic::WGS84().Direct(45.4642, 9.19, 45, 3000, targetLat, targetLon);
    auto metresAt = [&](int k) {
        const nmeasim::Fix f = walk.At(k);
        double s = 0;
        GeographicLib::Geodesic::WGS84().Inverse(nmeasim::AsSent(f.lat), nmeasim::AsSent(f.lon), targetLat, targetLon, s);
        return s;
    };

    char pattern[] = "/tmp/qm-bench-walk-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/dev");
    nmeasim::Pty pty;
    int control[2], report[2];
    if (pipe2(control, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(control[1]);
        close(report[0]);
        // Where a receiver's second falls within the timer's second is chance;
        // a period longer by 1/ageSeconds sweeps that phase once through a
        // whole second during the fix-age phase, so the figures cover every phase.
        Receiver(burstAt, pty, control[0], report[1], 1'000'000'000LL + 1'000'000'000LL / ageSeconds);
    }
    close(control[0]);
    close(report[1]);
    fcntl(report[0], F_SETFL, O_NONBLOCK);

    pid_t gpsd = -1;
    const std::string registry =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/registry.txt";
    if (driver) {
        const int port = FreePort();
        std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver\\gpsd]\n"
                                << "Host = \"127.0.0.1\"\nPort = " << port << "\n";
        const std::string portText = std::to_string(port), socketPath = folder + "/gpsd.sock";
        gpsd = fork();
        if (gpsd == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execlp("gpsd", "gpsd", "-N", "-n", "-b", "-S", portText.c_str(), "-F", socketPath.c_str(),
                   pty.SlavePath().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    } else if (symlink(pty.SlavePath().c_str(), (folder + "/dev/com7").c_str()) != 0) {
        std::perror("symlink");
        return 1;
    }
    pty.CloseMaster();  // the child's copy drives the line

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    RegisterPictures();
    InstallFontSubstitutes();
    platform::SetProgramFolderForTesting(folder);
    if (driver) {
        // The gpsapi module comes from the build's program folder.
        std::filesystem::copy_file(QM_PROGRAM_DIR "/gpsapi.so", folder + "/gpsapi.so");
    }
    ImageLoaderLoaded = driver;
    auto* form = new TForm1();
    Form1 = form;
    form->FormCreate(form);
    form->show();

    // Idle: the window is up, nothing runs.
    Run(app, 2);
    double cpu0 = CpuSeconds();
    Run(app, idleSeconds);
    const double idlePerTenMinutes = (CpuSeconds() - cpu0) * 600.0 / idleSeconds;

    // Navigation.
    (void)!write(control[1], "g", 1);
    form->lat_input->setText(QString::number(targetLat, 'f', 9));
    form->long_input->setText(QString::number(targetLon, 'f', 9));
    if (driver)
        Run(app, 2);  // gpsd takes the device in
    form->start_btClick(nullptr);
    if (!GpsRunning) {
        std::fprintf(stderr, "the source did not open\n");
        return 1;
    }

    // Fix age: watch the label every millisecond (a cost of its own, hence a
    // phase apart from the CPU one).
    std::map<int, std::int64_t> shown;             // burst -> when the label first showed it
    std::vector<std::pair<std::int64_t, int>> changes;  // when the label changed, to which burst (-1: none known)
    QString last;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = form->Label1->text();
        if (text == last || text.isEmpty())
            return;
        last = text;
        const std::int64_t now = NowNs();
        changes.emplace_back(now, -1);
        const double metres = text.toDouble();
        // Which second this distance belongs to: the walk comes 1.4 m closer a second.
        const int guess = std::max(0, static_cast<int>(std::lround((3000.0 - metres) / 1.4)));
        for (int k = std::max(0, guess - 3); k <= guess + 3; ++k)
            if (std::fabs(std::round(metresAt(k)) - metres) < 0.5) {
                shown.emplace(k, now);
                changes.back().second = k;
                break;
            }
    });
    Run(app, 3);
    watch.start(1);
    const std::int64_t ageStart = NowNs();
    Run(app, ageSeconds);
    watch.stop();
    const std::int64_t ageEnd = NowNs();

    // CPU while navigating.
    cpu0 = CpuSeconds();
    const double gpsd0 = driver ? CpuSecondsOf(gpsd) : 0;
    Run(app, cpuSeconds);
    const double navPerTenMinutes = (CpuSeconds() - cpu0) * 600.0 / cpuSeconds;
    const double gpsdPerTenMinutes = driver ? (CpuSecondsOf(gpsd) - gpsd0) * 600.0 / cpuSeconds : 0;
    const long peakKb = PeakKb();

    // The receiver's burst ends.
    std::map<int, std::int64_t> ended;
    std::string pending;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0)
        pending.append(buffer, std::size_t(n));
    std::size_t from = 0, eol = 0;
    while ((eol = pending.find('\n', from)) != std::string::npos) {
        int k = 0;
        long long ns = 0;
        if (std::sscanf(pending.c_str() + from, "%d %lld", &k, &ns) == 2)
            ended.emplace(k, ns);
        from = eol + 1;
    }
    // The figures cover the bursts that ended in the watched phase, less its
    // first and last few seconds (the label may not have caught up with them).
    const std::int64_t second = 1'000'000'000LL;
    const std::int64_t phaseFrom = ageStart + 3 * second, phaseTo = ageEnd - 3 * second;
    std::vector<double> firstAges;
    std::size_t sent = 0, reached = 0;
    for (const auto& [k, end] : ended) {
        if (end < phaseFrom || end > phaseTo)
            continue;
        ++sent;
        const auto it = shown.find(k);
        if (it == shown.end())
            continue;
        ++reached;
        firstAges.push_back(double(it->second - end) / 1e9);
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < changes.size(); ++i)
        if (changes[i].first >= phaseFrom && changes[i].first <= phaseTo)
            intervals.push_back(double(changes[i].first - changes[i - 1].first) / 1e9);
    // Age on screen at every 10 ms of the phase: now minus the end of the burst shown.
    std::vector<double> screenAges;
    std::size_t unknown = 0, c = 0;
    for (std::int64_t t = phaseFrom; t < phaseTo; t += 10'000'000LL) {
        while (c + 1 < changes.size() && changes[c + 1].first <= t)
            ++c;
        if (changes.empty() || changes[c].first > t || changes[c].second < 0) {
            ++unknown;
            continue;
        }
        const auto it = ended.find(changes[c].second);
        if (it == ended.end()) {
            ++unknown;
            continue;
        }
        screenAges.push_back(double(t - it->second) / 1e9);
    }

    form->stop_btClick(nullptr);
    delete form;
    Form1 = nullptr;
    close(control[1]);
    waitpid(child, nullptr, 0);
    if (gpsd > 0) {
        kill(gpsd, SIGTERM);
        waitpid(gpsd, nullptr, 0);
        std::filesystem::remove(registry);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);

    std::printf("mode %s: 1 Hz %s bursts of %zu bytes paced at 9600 baud; the reader's size limit at most "
                "%zu bytes\n",
                mode.c_str(), small ? "RMC+GGA+GSA" : "full", burstAt(0).size(), ReadSizeLimit);
    std::printf("bursts shown: %zu of %zu (%.1f%%), over %.0f s\n", reached, sent,
                sent ? 100.0 * double(reached) / double(sent) : 0.0, double(phaseTo - phaseFrom) / 1e9);
    std::printf("interval between display changes: median %.2f s, 95th percentile %.2f s, largest %.2f s\n",
                Percentile(intervals, 0.5), Percentile(intervals, 0.95), Percentile(intervals, 1.0));
    std::printf("age at first display: median %.2f s, 95th percentile %.2f s\n", Percentile(firstAges, 0.5),
                Percentile(firstAges, 0.95));
    std::printf("age on screen, time-averaged: median %.2f s, 95th percentile %.2f s (%zu samples of 10 ms, %zu "
                "with no known position)\n",
                Percentile(screenAges, 0.5), Percentile(screenAges, 0.95), screenAges.size(), unknown);
    std::printf("CPU of the whole process per 10 min: idle window %.2f s (%.3f%% of a core), navigating %.2f s "
                "(%.3f%% of a core), measured over %d s and %d s and scaled\n",
                idlePerTenMinutes, idlePerTenMinutes / 6.0, navPerTenMinutes, navPerTenMinutes / 6.0, idleSeconds,
                cpuSeconds);
    if (driver)
        std::printf("gpsd's own CPU per 10 min while navigating: %.2f s (%.3f%% of a core)\n", gpsdPerTenMinutes,
                    gpsdPerTenMinutes / 6.0);
    std::printf("peak resident memory (VmHWM): %.1f MB\n", double(peakKb) / 1024.0);
    return 0;
}
