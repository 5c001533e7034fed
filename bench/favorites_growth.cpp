// The favourites benchmark's commands at two sizes, as a test: fails when the
// time per favourite grows more than four times from 2,000 to 32,000
// favourites. A command whose cost grows with the number of favourites alone
// keeps the figure flat (the fixed costs even make it fall); one that grows
// with its square (a lookup that walks every line, done once per favourite)
// multiplies it by about 16.
//
// Only a ratio within one run is judged, never a time. Each command is timed
// at the two sizes in turn, round after round, and each size keeps its
// fastest run, so that a busy machine (other tests under ctest -j) can only
// delay a verdict, not change it: the rounds go on, up to a bound, until the
// ratio is in or the bound is reached.
//
// Usage: bench_favorites_growth [max rounds]; exit 0 when every ratio is
// within the bound.

#include "bench/favorites_data.h"
#include "favorites/favorites_store.h"
#include "favorites/poi_import.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace bench_favorites;

constexpr long kSmall = 2000;
constexpr long kLarge = 32000;
constexpr double kMaxGrowth = 4.0;
constexpr int kMinRounds = 3;

using Clock = std::chrono::steady_clock;

// One run of a command on n favourites; only the command itself is timed.
// False when the command did not do its work.
using Command = std::function<bool(long n, double& seconds)>;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool Import(long n, double& seconds)
{
    ProgramFolder folder;
    const std::string poi = folder.File("points.txt");
    Write(poi, PointsFile(n));
    Write(folder.Settings(), kOtherSections);
    const auto start = Clock::now();
    const PoiImportResult result = ImportPoiFiles({poi}, folder.Settings());
    const TIniFile ini(folder.Settings());
    const auto names = FavoriteNames(ini);
    seconds = Since(start);
    return result.imported == n && names && static_cast<long>(names->size()) == n;
}

bool Delete(long n, double& seconds)
{
    ProgramFolder folder;
    Write(folder.Settings(), SettingsWith(n));
    const long victim = n / 2;
    PutPhoto(victim);
    const auto start = Clock::now();
    TIniFile ini(folder.Settings());
    StringArray names = *FavoriteNames(ini);
    RemoveFavorite(ini, names, static_cast<std::size_t>(victim));
    seconds = Since(start);
    return static_cast<long>(names.size()) == n - 1;
}

bool DeleteAll(long n, double& seconds)
{
    ProgramFolder folder;
    Write(folder.Settings(), SettingsWith(n));
    for (long i = 0; i < n; i += 10)
        PutPhoto(i);
    const auto start = Clock::now();
    TIniFile ini(folder.Settings());
    StringArray names = *FavoriteNames(ini);
    RemoveAllFavorites(ini, names);
    seconds = Since(start);
    return names.empty();
}

// The growth of the time per favourite, or a negative number when the
// command failed.
double Growth(const char* name, const Command& command, int maxRounds)
{
    double best[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    const long sizes[2] = {kSmall, kLarge};
    double growth = 0;
    for (int round = 1; round <= maxRounds; ++round) {
        for (int s = 0; s < 2; ++s) {
            double seconds = 0;
            if (!command(sizes[s], seconds)) {
                std::printf("%s: the command failed at %ld favourites\n", name, sizes[s]);
                return -1;
            }
            best[s] = std::min(best[s], seconds);
        }
        growth = (best[1] / kLarge) / (best[0] / kSmall);
        std::printf("%s round %d: %.2f us per favourite at %ld, %.2f us at %ld: grows %.2f times\n", name, round,
                    1e6 * best[0] / kSmall, kSmall, 1e6 * best[1] / kLarge, kLarge, growth);
        std::fflush(stdout);
        if (round >= kMinRounds && growth <= kMaxGrowth)
            break;
    }
    return growth;
}

}  // namespace

int main(int argc, char** argv)
{
    const int maxRounds = argc > 1 ? std::max(kMinRounds, std::atoi(argv[1])) : 8;
    const struct {
        const char* name;
        Command command;
    } commands[] = {{"Import", Import}, {"Delete", Delete}, {"DeleteAll", DeleteAll}};
    bool ok = true;
    for (const auto& c : commands) {
        const double growth = Growth(c.name, c.command, maxRounds);
        if (growth < 0 || growth > kMaxGrowth) {
            std::printf("FAILED: %s: the time per favourite grows %.2f times from %ld to %ld favourites (at most %.0f)\n",
                        c.name, growth, kSmall, kLarge, kMaxGrowth);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
