// nmea-sim: a GPS receiver on a pseudo-terminal, for trying Quellmark's COM
// mode without a receiver. Prints the device it serves and, with --link, makes
// a link to it (for example build/bin/dev/com7, which the program's port
// number 7 then opens). With a walk it plays a person walking along a track;
// --gpsfake-log writes that walk as a log for gpsfake (driver mode) instead.
#include "tools/nmea-sim/nmea_sim.h"
#include "tools/nmea-sim/walk.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written from the signal handler, so it is atomic. The send loop, its sleep and Pty::Send check
// it, so a signal stops output within about one byte's time instead of after the whole burst.
std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: nmea-sim [--link PATH] [--lat DEG] [--lon DEG] [--speed KNOTS] [--course DEG]\n"
                 "                [--hdop H] [--count N] [--fast]\n"
                 "       nmea-sim --walk [--track FILE | --bearing DEG --length M] [--lat DEG] [--lon DEG]\n"
                 "                [--pace M/S] [--settle S] [--dropout FROM:SECONDS]... [--count N]\n"
                 "                [--link PATH | --gpsfake-log FILE] [--fast]\n"
                 "Sends one burst (RMC, VTG, GGA, GSA, 3 x GSV, GLL) a second on a pseudo-terminal, paced as at\n"
                 "9600 baud (--fast: all at once), until interrupted or N bursts were sent.\n"
                 "--link PATH makes PATH a link to the device (an existing link there is replaced;\n"
                 "missing folders are made).\n"
                 "A walk (--walk, or any of --track, --bearing, --length) goes at --pace m/s (1.4) from\n"
                 "--lat/--lon along --bearing (45) for --length metres (400), or along the points of a\n"
                 "track file (\"latitude longitude\" a line), then stands at the end. The HDOP falls from\n"
                 "9.5 to just above 2 over the first --settle seconds (15), in which the walker stands at\n"
                 "the start, then stays at 1.0 as the walker sets off. Each\n"
                 "--dropout FROM:SECONDS silences the receiver for SECONDS from second FROM. N counts\n"
                 "seconds of the walk, silent ones included.\n"
                 "--gpsfake-log FILE writes the walk's first N seconds (the walk and 30 s more when no\n"
                 "--count is given) as a log that gpsfake replays, one burst a second, and ends.\n");
}

// Succeeds only when strtod reads the whole string. "12x" and "" fail, and a value out of double's
// range sets errno and fails.
bool Number(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

// Reads the whole file as bytes. The exception it throws is caught in main, which reports it and
// exits with 2.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes `link` a link to `target`, replacing an old link; false, with a
// message, when something else is in the way or the link cannot be made.
bool MakeLink(const std::string& link, const std::string& target)
{
    struct stat st{};
    // lstat looks at the link itself and not at its target, so an old link to a device that no
    // longer exists is still recognised and replaced. A file or folder at that path stops the run.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "nmea-sim: %s exists and is not a link; left alone\n", link.c_str());
        return false;
    }
    // Removes the old link. When nothing is there, this fails, and the failure is ignored.
    unlink(link.c_str());
    std::error_code ec;
    const auto parent = std::filesystem::path(link).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    if (symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "nmea-sim: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    nmeasim::Fix fix;
    nmeasim::WalkPlan plan;
    std::string link, trackFile, gpsfakeLog;
    // -1 means no limit on the number of bursts.
    long count = -1;
    bool fast = false, walking = false, plainOption = false;
    double bearing = 45, length = 400;
    // The two flags without a value are handled first. Every other option takes the next argument,
    // and a missing argument ends with the usage text and exit code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fast") {
            fast = true;
            continue;
        }
        if (arg == "--walk") {
            walking = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const char* value = argv[++i];
        double v = 0;
        if (arg == "--link")
            link = value;
        else if (arg == "--track") {
            trackFile = value;
            walking = true;
        } else if (arg == "--gpsfake-log") {
            gpsfakeLog = value;
            walking = true;
        } else if (arg == "--dropout") {
            try {
                plan.dropouts.push_back(nmeasim::ParseDropout(value));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "nmea-sim: %s\n", e.what());
                return 2;
            }
            walking = true;
        } else if (!Number(value, v)) {
            Usage();
            return 2;
        } else if (arg == "--lat" && v >= -90 && v <= 90)
            fix.lat = v;
        else if (arg == "--lon" && v >= -180 && v <= 180)
            fix.lon = v;
        else if (arg == "--speed" && v >= 0)
            fix.speedKnots = v, plainOption = true;
        else if (arg == "--course" && v >= 0 && v < 360)
            fix.courseDeg = v, plainOption = true;
        else if (arg == "--hdop" && v > 0)
            fix.hdop = v, plainOption = true;
        else if (arg == "--count" && v >= 0)
            count = static_cast<long>(v);
        else if (arg == "--bearing" && v >= 0 && v < 360)
            bearing = v, walking = true;
        else if (arg == "--length" && v > 0 && v <= 100000)
            length = v, walking = true;
        else if (arg == "--pace" && v >= 0.1 && v <= 10)
            plan.pace = v, walking = true;
        else if (arg == "--settle" && v >= 0 && v <= 3600)
            plan.settleSeconds = static_cast<int>(v), walking = true;
        else {
            Usage();
            return 2;
        }
    }
    // A walk works out its own speed, course and HDOP, so options that set those on the plain fix
    // are refused rather than ignored.
    if (walking && plainOption) {
        std::fprintf(stderr, "nmea-sim: --speed, --course and --hdop belong to the plain receiver, not to a walk\n");
        return 2;
    }
    // Log mode writes a file and exits, so a link would point at a device that is never served.
    if (!gpsfakeLog.empty() && !link.empty()) {
        Usage();
        return 2;
    }

    std::optional<nmeasim::Walk> walk;
    try {
        if (walking) {
            // Without --track, the track is two points: from --lat/--lon, or the Fix defaults,
            // along --bearing for --length metres.
            plan.track = trackFile.empty() ? nmeasim::StraightTrack({fix.lat, fix.lon}, bearing, length)
                                           : nmeasim::ParseTrack(ReadFile(trackFile));
            // The Walk constructor checks the plan and throws on a bad one, which ends the run
            // with exit code 2.
            walk.emplace(plan);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nmea-sim: %s\n", e.what());
        return 2;
    }

    if (!gpsfakeLog.empty()) {
        // walk is always set here, because --gpsfake-log turns on walking. By default the log
        // covers the walk plus 30 s of standing at the end. For example, settling 15 s and 400 m
        // at 1.4 m/s give 15 + 286 + 30 = 331 s.
        const int seconds = count >= 0 ? static_cast<int>(count) : walk->Duration() + 30;
        std::ofstream out(gpsfakeLog, std::ios::binary | std::ios::trunc);
        out << nmeasim::GpsfakeLog(*walk, seconds);
        out.close();
        // close flushes the stream, so checking it afterwards also catches failed writes.
        if (!out) {
            std::fprintf(stderr, "nmea-sim: cannot write %s\n", gpsfakeLog.c_str());
            return 1;
        }
        std::printf("%s: %d s of a %.0f m walk\n", gpsfakeLog.c_str(), seconds, walk->Length());
        return 0;
    }

    // The handlers are installed only for the serving loop. In log mode, signals keep their
    // default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);

    try {
        nmeasim::Pty pty;
        // On failure the Pty destructor still closes the master as the function returns.
        if (!link.empty() && !MakeLink(link, pty.SlavePath()))
            return 1;
        // Flushed at once so that a script reading stdout through a pipe gets the device path
        // before the first burst.
        std::printf("%s\n", pty.SlavePath().c_str());
        std::fflush(stdout);

        timespec next{};
        // next is an absolute monotonic deadline, moved on by one second per burst. Time spent
        // pacing a burst therefore does not shift the schedule: about 500 bytes at 1041666 ns each
        // take 0.52 s, and the next burst still starts 1 s after the previous one.
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (long sent = 0; !stopRequested && (count < 0 || sent < count); ++sent) {
            // In a walk, sent is the walk's second. A silent second gives an empty string and
            // sends nothing, but it still takes a second and counts toward N.
            const std::string burst = walk ? walk->BurstAt(static_cast<int>(sent)) : nmeasim::Burst(fix);
            if (!burst.empty())
                pty.Send(burst, fast ? 0 : nmeasim::ByteNsAt9600, &stopRequested);
            // The plain fix moves one second along its course for each burst.
            if (!walk)
                nmeasim::Advance(fix, 1.0);
            next.tv_sec += 1;
            // clock_nanosleep returns the error number itself. The wait is retried after an
            // interruption, unless the signal set stopRequested.
            while (!stopRequested && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
        }
        // The link is removed when the loop ends, whether by count or by signal.
        if (!link.empty())
            unlink(link.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nmea-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
