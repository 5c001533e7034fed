// nmea-sim: a GPS receiver on a pseudo-terminal, for trying Quellmark's COM
// mode without a receiver. Prints the device it serves and, with --link, makes
// a link to it (for example build/bin/dev/com7, which the program's port
// number 7 then opens).
#include "tools/nmea-sim/nmea_sim.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) { stopRequested = true; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: nmea-sim [--link PATH] [--lat DEG] [--lon DEG] [--speed KNOTS] [--course DEG]\n"
                 "                [--hdop H] [--count N] [--fast]\n"
                 "Sends one burst (RMC, VTG, GGA, GSA, 3 x GSV, GLL) a second on a pseudo-terminal, paced as at\n"
                 "9600 baud (--fast: all at once), until interrupted or N bursts were sent.\n"
                 "--link PATH makes PATH a link to the device (an existing link there is replaced;\n"
                 "missing folders are made).\n");
}

bool Number(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv)
{
    nmeasim::Fix fix;
    std::string link;
    long count = -1;
    bool fast = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fast") {
            fast = true;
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
        else if (!Number(value, v)) {
            Usage();
            return 2;
        } else if (arg == "--lat" && v >= -90 && v <= 90)
            fix.lat = v;
        else if (arg == "--lon" && v >= -180 && v <= 180)
            fix.lon = v;
        else if (arg == "--speed" && v >= 0)
            fix.speedKnots = v;
        else if (arg == "--course" && v >= 0 && v < 360)
            fix.courseDeg = v;
        else if (arg == "--hdop" && v > 0)
            fix.hdop = v;
        else if (arg == "--count" && v >= 0)
            count = static_cast<long>(v);
        else {
            Usage();
            return 2;
        }
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);

    try {
        nmeasim::Pty pty;
        if (!link.empty()) {
            struct stat st{};
            if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "nmea-sim: %s exists and is not a link; left alone\n", link.c_str());
                return 1;
            }
            unlink(link.c_str());
            std::error_code ec;
            const auto parent = std::filesystem::path(link).parent_path();
            if (!parent.empty())
                std::filesystem::create_directories(parent, ec);
            if (symlink(pty.SlavePath().c_str(), link.c_str()) != 0) {
                std::fprintf(stderr, "nmea-sim: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
                return 1;
            }
        }
        std::printf("%s\n", pty.SlavePath().c_str());
        std::fflush(stdout);

        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (long sent = 0; !stopRequested && (count < 0 || sent < count); ++sent) {
            pty.Send(nmeasim::Burst(fix), fast ? 0 : nmeasim::ByteNsAt9600, &stopRequested);
            nmeasim::Advance(fix, 1.0);
            next.tv_sec += 1;
            while (!stopRequested && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
        }
        if (!link.empty())
            unlink(link.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nmea-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
