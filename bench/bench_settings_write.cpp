// Two everyday writes of the settings file as the user meets them, on a file
// of n favourites:
// - Language: the main window's language switch: an object made on the file
//   (which reads it) and the language key written (the lock, the rewrite and
//   its flush to disk).
// - Delete: the favourites window's delete of one favourite (with a photo)
//   from the middle of the list: an object made on the file, the favourite
//   removed, the list worked out anew, the photo erased. The list the window
//   loaded at start-up is there before the command starts, as in the window.
// - Import: "POI > favorites" of a point file of 16 MiB (the largest read)
//   into a settings file of 40 MiB, with how long it holds the settings
//   file's lock: the time another copy's write may have to wait. (--import)
//
// Each run is a process of its own, so that its peak memory is that of the one
// command: the figures are the command's time (median of the runs) and the
// high-water mark of the process's resident memory (VmHWM) after it, with the
// resident memory it had just before the command for comparison.
//
// Usage: bench_settings_write [runs] [n ...]
//   (default: 5 runs each at 2,000 and 200,000 favourites)
//        bench_settings_write --import [runs]

#include "bench/favorites_data.h"
#include "favorites/favorites_store.h"
#include "favorites/poi_import.h"

#include <fcntl.h>
#include <sys/file.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench_favorites;

// A line of /proc/self/status, in KiB.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

using Clock = std::chrono::steady_clock;

long long NsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

// The child of an import: prints "<ns> <ns the lock was held>". The lock is
// watched from a second descriptor of the folder, tried every 0.2 ms.
int RunImport(const std::string& folder)
{
    platform::SetProgramFolderForTesting(folder);
    const int watched = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic<bool> over{false};
    Clock::time_point taken{};
    Clock::time_point released{};
    std::thread watcher([&] {
        bool held = false;
        while (!over) {
            const bool free = ::flock(watched, LOCK_EX | LOCK_NB) == 0;
            const auto now = Clock::now();
            if (free) {
                ::flock(watched, LOCK_UN);
                if (held) {
                    released = now;
                    return;
                }
            } else if (!held) {
                held = true;
                taken = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto start = Clock::now();
    const PoiImportResult result = ImportPoiFiles({folder + "/points.txt"}, folder + "/settings.ini");
    const auto end = Clock::now();
    over = true;
    watcher.join();
    if (result.imported == 0 || released == Clock::time_point{})
        return 2;
    std::printf("%lld %lld\n", NsBetween(start, end), NsBetween(taken, released));
    return 0;
}

// Runs this program again with args in a process of its own; its output in
// *output. True when it ended with exit code 0.
bool RunSelf(const std::vector<std::string>& args, std::string& output)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv{const_cast<char*>("bench_settings_write")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    output.clear();
    char buffer[256];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Import(int runs)
{
    // 40 MiB of favourites, just under 16 MiB of points of other names.
    long favourites = 1000;
    std::string settings;
    while ((settings = SettingsWith(favourites)).size() < 40u * 1024 * 1024)
        favourites = favourites * 41 / 40 + 1;
    long points = 1000;
    std::string pointsText;
    for (std::string more; (more = PointsFile(points * 41 / 40 + 1)).size() <= kMaxPoiFileBytes;)
        points = points * 41 / 40 + 1, pointsText = std::move(more);
    ProgramFolder folder;
    Write(folder.File("points.txt"), pointsText);
    std::printf("import of %.1f MiB of points into a settings file of %.1f MiB\n",
                static_cast<double>(fs::file_size(folder.File("points.txt"))) / (1024 * 1024),
                static_cast<double>(settings.size()) / (1024 * 1024));
    const std::string path = folder.Settings().substr(0, folder.Settings().rfind('/'));
    for (int run = 0; run < runs; ++run) {
        Write(folder.Settings(), settings);
        std::string text;
        const bool ran = RunSelf({"--run-import", path}, text);
        long long total = 0;
        long long held = 0;
        if (!ran || std::sscanf(text.c_str(), "%lld %lld", &total, &held) != 2) {
            std::printf("the import failed\n");
            return 1;
        }
        std::printf("run %d: import %.2f s, lock held %.2f s\n", run + 1, total / 1e9, held / 1e9);
        std::fflush(stdout);
    }
    return 0;
}

// The child: runs one command and prints "<ns> <rss before KiB> <peak KiB>".
int RunOne(const std::string& command, const std::string& folder, long n)
{
    platform::SetProgramFolderForTesting(folder);
    const std::string settings = folder + "/settings.ini";
    // The window's list, as it was loaded at start-up.
    StringArray names;
    if (command == "delete") {
        names.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i)
            names.push_back("Place " + std::to_string(i));
    }
    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    if (command == "language") {
        TIniFile ini(settings);
        ini.WriteBool("settaggi", "english", false);
    } else {
        TIniFile ini(settings);
        RemoveFavorite(ini, names, static_cast<std::size_t>(n / 2));
        if (static_cast<long>(names.size()) != n - 1)
            return 2;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld %ld %ld\n", static_cast<long long>(ns.count()), before, StatusKiB("VmHWM"));
    return 0;
}

struct Figures {
    double ms = 0;
    long rssBefore = 0;
    long peak = 0;
};

bool RunInChild(const std::string& command, const std::string& folder, long n, Figures& figures)
{
    std::string text;
    const bool ran = RunSelf({"--run", command, folder, std::to_string(n)}, text);
    long long ns = 0;
    if (!ran || std::sscanf(text.c_str(), "%lld %ld %ld", &ns, &figures.rssBefore, &figures.peak) != 3)
        return false;
    figures.ms = static_cast<double>(ns) / 1e6;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0)
        return RunOne(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "--run-import") == 0)
        return RunImport(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--import") == 0)
        return Import(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<long> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {2000, 200000};

    std::printf("%-9s %8s %12s %14s %12s\n", "command", "n", "median ms", "RSS before MB", "peak MB");
    bool ok = true;
    for (const char* command : {"language", "delete"}) {
        for (const long n : sizes) {
            ProgramFolder folder;
            const std::string text = SettingsWith(n);
            std::vector<double> times;
            long rssBefore = 0;
            long peak = 0;
            for (int run = 0; run < runs; ++run) {
                Write(folder.Settings(), text);
                PutPhoto(n / 2);
                Figures figures;
                const std::string settings = folder.Settings();
                if (!RunInChild(command, settings.substr(0, settings.rfind('/')), n, figures)) {
                    std::printf("%s at %ld favourites: the command failed\n", command, n);
                    ok = false;
                    break;
                }
                times.push_back(figures.ms);
                rssBefore = std::max(rssBefore, figures.rssBefore);
                peak = std::max(peak, figures.peak);
            }
            if (times.empty())
                continue;
            std::sort(times.begin(), times.end());
            std::printf("%-9s %8ld %12.2f %14.1f %12.1f\n", command, n, times[times.size() / 2], rssBefore / 1024.0,
                        peak / 1024.0);
            std::fflush(stdout);
        }
    }
    return ok ? 0 : 1;
}
