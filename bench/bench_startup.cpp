// What a start costs the user, beside an empty Qt main window of the same size
// built in the same tree (bench_empty_window): the time from starting the
// process to the first paint of its window, and the process's peak memory
// (the child's resident high-water mark from wait4). The two programs run
// interleaved (real, empty, empty, real, ...) on an Xvfb display of the
// benchmark's own, so that load on the machine falls on both alike.
//
// First paint is seen from outside, so the program runs unchanged: the
// benchmark is an X client on the same display. Xvfb's root is black (-br) and
// the program's window is created without a background, so until the program
// draws, the window shows black; the benchmark hears the window's MapNotify
// (SubstructureNotify on the root) and then reads the window's pixels
// (GetImage, every 0.2 ms) until they are not all black. Both times (to map,
// to first paint) are reported.
//
// The real program runs from a copy of its folder (no settings file), its
// single-instance socket in a runtime folder of the benchmark's own. After
// each first paint of the real program a second start is made, which only
// brings the first window forward and ends: its time to exit and its peak
// memory are reported too. A process is ended with SIGTERM once measured.
//
//   usage: bench_startup [RUNS] (15 by default)
#include "bench/measure.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kWaitLimitNs = 60'000'000'000LL;  // a start that takes longer is a failure
constexpr long kPollNs = 200'000;                        // pixel poll interval
constexpr std::int64_t kSettleNs = 500'000'000LL;        // kept running after the first paint

[[noreturn]] void Die(const std::string& why)
{
    std::fprintf(stderr, "bench_startup: %s\n", why.c_str());
    std::exit(1);
}

void Nap(long ns)
{
    timespec ts{0, ns};
    nanosleep(&ts, nullptr);
}

struct Display {
    pid_t pid = -1;
    std::string name;
    ~Display()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void StartXvfb(Display& display)
{
    int fds[2];
    if (pipe(fds) != 0)
        Die("pipe");
    display.pid = fork();
    if (display.pid == 0) {
        close(fds[0]);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-br", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    std::size_t got = 0;
    while (got < sizeof buf - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0 || std::memchr(buf, '\n', got + static_cast<std::size_t>(n)) != nullptr) {
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    if (got == 0)
        Die("Xvfb did not start");
    display.name = ":" + std::string(buf, std::strcspn(buf, "\n"));
}

struct Run {
    double mapMs = 0;
    double paintMs = 0;
    double peakMb = 0;
    double cpuMs = 0;  // user and system time of the process, start to its end
    int width = 0;
    int height = 0;
};

struct SecondStart {
    double exitMs = 0;
    double peakMb = 0;
};

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

double PeakMb(const rusage& usage) { return double(usage.ru_maxrss) / 1024.0; }

double CpuMs(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool AllBlack(xcb_connection_t* x, xcb_window_t window, int width, int height)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                         static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (image == nullptr)
        return true;  // not viewable yet
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    bool black = true;
    for (int i = 0; i < length && black; ++i)
        black = data[i] == 0;
    std::free(image);
    return black;
}

// Starts argv and measures it to its first paint; `whileUp` runs with the
// window painted, before the process is ended.
template <typename WhileUp>
Run Measure(xcb_connection_t* x, const std::vector<std::string>& argv, const std::vector<std::string>& env,
            WhileUp whileUp)
{
    // Events of an earlier run are of no interest.
    while (xcb_generic_event_t* e = xcb_poll_for_event(x))
        std::free(e);
    Run run;
    const std::int64_t start = NowNs();
    const pid_t pid = Spawn(argv, env);
    xcb_window_t window = XCB_NONE;
    while (window == XCB_NONE) {
        xcb_generic_event_t* e = xcb_poll_for_event(x);
        if (e == nullptr) {
            if (NowNs() - start > kWaitLimitNs)
                Die(argv[0] + " mapped no window");
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                Die(argv[0] + " ended before its window was mapped");
            Nap(kPollNs);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (!map->override_redirect)
                window = map->window;
        }
        std::free(e);
    }
    run.mapMs = double(NowNs() - start) / 1e6;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    if (geometry == nullptr)
        Die("the window went away");
    run.width = geometry->width;
    run.height = geometry->height;
    std::free(geometry);
    while (AllBlack(x, window, run.width, run.height)) {
        if (NowNs() - start > kWaitLimitNs)
            Die(argv[0] + " never painted its window");
        Nap(kPollNs);
    }
    run.paintMs = double(NowNs() - start) / 1e6;
    whileUp();
    Nap(kSettleNs);
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakMb = PeakMb(usage);
    run.cpuMs = CpuMs(usage);
    return run;
}

double Lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename T, typename F>
std::vector<double> Column(const std::vector<T>& runs, F field)
{
    std::vector<double> out;
    for (const T& r : runs)
        out.push_back(field(r));
    return out;
}

fs::path ProgramCopy(const fs::path& from)
{
    std::string pattern = (fs::temp_directory_path() / "qm-bench-startup-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Die("no temporary folder");
    const fs::path to = pattern;
    fs::create_directories(to / "bin");
    fs::create_directories(to / "runtime");
    fs::permissions(to / "runtime", fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        if (name == "quellmark" || entry.path().extension() == ".so" || name == "sounds")
            fs::copy(entry.path(), to / "bin" / name, fs::copy_options::recursive);
    }
    return to;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1)
        Die("usage: bench_startup [RUNS]");
    const fs::path programDir = std::getenv("QM_BENCH_PROGRAM_DIR") != nullptr ? std::getenv("QM_BENCH_PROGRAM_DIR")
                                                                             : QM_PROGRAM_DIR;
    const fs::path copy = ProgramCopy(programDir);
    const std::string program = (copy / "bin" / "quellmark").string();
    const std::string empty = QM_EMPTY_WINDOW;

    Display display;
    StartXvfb(display);
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(display.name.c_str(), &screenNumber);
    if (xcb_connection_has_error(x))
        Die("cannot reach " + display.name);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::vector<std::string> env = {"DISPLAY=" + display.name, "QT_QPA_PLATFORM=xcb",
                                          "XDG_RUNTIME_DIR=" + (copy / "runtime").string()};
    std::vector<Run> real, plain;
    std::vector<SecondStart> seconds;
    int width = 240, height = 240;
    auto runReal = [&] {
        real.push_back(Measure(x, {program}, env, [&] {
            // A second start while the first one is up: it brings that one forward and ends.
            const std::int64_t start = NowNs();
            const pid_t pid = Spawn({program}, env);
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Die("the second start did not end with 0");
            seconds.push_back({double(NowNs() - start) / 1e6, PeakMb(usage)});
        }));
        width = real.back().width;
        height = real.back().height;
    };
    auto runEmpty = [&] {
        plain.push_back(Measure(x, {empty, std::to_string(width), std::to_string(height)}, env, [] {}));
        if (plain.back().width != width || plain.back().height != height)
            Die("the empty window is not the program's size");
    };
    for (int i = 0; i < runs; ++i) {
        // real, empty, empty, real, ...: neither always goes first.
        if (i % 2 == 0) {
            runReal();
            runEmpty();
        } else {
            runEmpty();
            runReal();
        }
    }
    xcb_disconnect(x);
    fs::remove_all(copy);

    const auto medianOf = [](const auto& v, auto field) { return Median(Column(v, field)); };
    const double realPaint = medianOf(real, [](const Run& r) { return r.paintMs; });
    const double plainPaint = medianOf(plain, [](const Run& r) { return r.paintMs; });
    const double realMap = medianOf(real, [](const Run& r) { return r.mapMs; });
    const double plainMap = medianOf(plain, [](const Run& r) { return r.mapMs; });
    const double realPeak = medianOf(real, [](const Run& r) { return r.peakMb; });
    const double plainPeak = medianOf(plain, [](const Run& r) { return r.peakMb; });
    std::printf("%d runs each, interleaved, on Xvfb %s (window %d x %d); medians:\n", runs, display.name.c_str(),
                width, height);
    std::printf("  start to first paint: quellmark %.1f ms, empty window %.1f ms: %.2fx\n", realPaint, plainPaint,
                realPaint / plainPaint);
    std::printf("  start to window mapped: quellmark %.1f ms, empty window %.1f ms: %.2fx\n", realMap, plainMap,
                realMap / plainMap);
    // The quickest run is the one least disturbed by other work on the machine.
    const double realFast = Lowest(Column(real, [](const Run& r) { return r.paintMs; }));
    const double plainFast = Lowest(Column(plain, [](const Run& r) { return r.paintMs; }));
    std::printf("  start to first paint, quickest run: quellmark %.1f ms, empty window %.1f ms: %.2fx\n", realFast,
                plainFast, realFast / plainFast);
    const double realCpu = medianOf(real, [](const Run& r) { return r.cpuMs; });
    const double plainCpu = medianOf(plain, [](const Run& r) { return r.cpuMs; });
    std::printf("  CPU time of the process (start to first paint + %.1f s): quellmark %.1f ms, empty window %.1f ms: "
                "%.2fx\n",
                double(kSettleNs) / 1e9, realCpu, plainCpu, realCpu / plainCpu);
    std::printf("  peak memory (VmHWM): quellmark %.1f MB, empty window %.1f MB: %.2fx\n", realPeak, plainPeak,
                realPeak / plainPeak);
    std::printf("  second start (brings the first forward, ends): %.1f ms to exit, peak memory %.1f MB\n",
                medianOf(seconds, [](const SecondStart& s) { return s.exitMs; }),
                medianOf(seconds, [](const SecondStart& s) { return s.peakMb; }));
    return 0;
}
