// DistDirs_WGS84 against GeographicLib's inverse solution on the same point
// pairs: walking distances (under 1 km, what the program computes once a
// second) and pairs anywhere on the globe. Prints the time ratio at the end.

#include "core/geodesy.h"

#include <GeographicLib/Geodesic.hpp>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using GeographicLib::Geodesic;

struct Pair {
    double lat1, lon1, lat2, lon2;
};

// Being a power of two lets the loops wrap the index with a mask instead of a modulo: `i &
// (PairCount - 1)` turns 4096 back into 0 and 4097 into 1.
constexpr std::size_t PairCount = 4096;  // a power of two, cycled through

double Uniform(std::mt19937_64& rng, double lo, double hi)
{
    // The top 53 bits of the 64-bit draw, scaled by 2^-53, give a double in [0, 1) with every
    // value equally likely; `hi` itself is never returned.
    return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

double Latitude(std::mt19937_64& rng)
{
    // Taking the arcsine of a uniform sine spreads latitudes evenly over the sphere's area, so
    // poles are not over-sampled; the result is converted from radians to degrees.
    return std::asin(Uniform(rng, -1, 1)) * (180 / 3.141592653589793);
}

const std::vector<Pair>& WalkingPairs()
{
    // Built once, on first use, from a fixed seed, so every benchmark and every repetition sees
    // the same 4096 pairs.
    static const std::vector<Pair> pairs = [] {
        std::mt19937_64 rng(11);
        std::vector<Pair> v(PairCount);
        for (auto& p : v) {
            p.lat1 = Latitude(rng);
            p.lon1 = Uniform(rng, -180, 180);
            // The second point lies 1 to 1000 m from the first in a random direction, found by
            // GeographicLib's direct solution.
            Geodesic::WGS84().Direct(p.lat1, p.lon1, Uniform(rng, 0, 360), Uniform(rng, 1, 1000),
                                     p.lat2, p.lon2);
        }
        return v;
    }();
    return pairs;
}

const std::vector<Pair>& GlobalPairs()
{
    static const std::vector<Pair> pairs = [] {
        std::mt19937_64 rng(12);
        std::vector<Pair> v(PairCount);
        for (auto& p : v) {
            // Both ends are independent points anywhere on the globe; a braced list is evaluated
            // left to right, so the draws stay in a fixed order for the seed.
            p = {Latitude(rng), Uniform(rng, -180, 180), Latitude(rng), Uniform(rng, -180, 180)};
        }
        return v;
    }();
    return pairs;
}

template <const std::vector<Pair>& (*Pairs)()>
void BM_DistDirs(benchmark::State& state)
{
    const std::vector<Pair>& pairs = Pairs();
    std::size_t i = 0;
    for (auto _ : state) {
        // Cycles through the fixed pairs, so the cost is averaged over all of them rather than one
        // cached case.
        const Pair& p = pairs[i++ & (PairCount - 1)];
        double dist, az12, az21;
        DistDirs_WGS84(p.lat1, p.lon1, p.lat2, p.lon2, dist, az12, az21);
        benchmark::DoNotOptimize(dist);
        benchmark::DoNotOptimize(az12);
        benchmark::DoNotOptimize(az21);
    }
    // One pair per iteration, so the report's items per second are pairs per second.
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<Pair>& (*Pairs)()>
void BM_GeographicLib(benchmark::State& state)
{
    const std::vector<Pair>& pairs = Pairs();
    const Geodesic& wgs84 = Geodesic::WGS84();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & (PairCount - 1)];
        double s12, azi1, azi2;
        wgs84.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
        benchmark::DoNotOptimize(s12);
        benchmark::DoNotOptimize(azi1);
        benchmark::DoNotOptimize(azi2);
    }
    state.SetItemsProcessed(state.iterations());
}

// Several repetitions each: the closing ratio uses the fastest repetition of
// each side, which is the least disturbed by other work on the machine.
constexpr int Repetitions = 5;
BENCHMARK(BM_DistDirs<WalkingPairs>)->Name("DistDirs_WGS84/walking")->Repetitions(Repetitions);
BENCHMARK(BM_GeographicLib<WalkingPairs>)->Name("GeographicLib/walking")->Repetitions(Repetitions);
BENCHMARK(BM_DistDirs<GlobalPairs>)->Name("DistDirs_WGS84/global")->Repetitions(Repetitions);
BENCHMARK(BM_GeographicLib<GlobalPairs>)->Name("GeographicLib/global")->Repetitions(Repetitions);

// The console report as usual, keeping each benchmark's fastest CPU time per
// pair for the closing ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Default console options on a terminal, tabular output when stdout is redirected.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only per-iteration results count: the mean, median and deviation rows of repeated
            // runs, and failed runs, are left out.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const std::string name = run.run_name.function_name;
                // The CPU time of one iteration, that is of one pair, in the run's time unit.
                const double ns = run.GetAdjustedCPUTime();
                const auto it = nsPerPair.find(name);
                if (it == nsPerPair.end() || ns < it->second) {
                    nsPerPair[name] = ns;
                }
            }
        }
    }
    // Keyed by the name given with Name(), for example "DistDirs_WGS84/walking", which main looks
    // up.
    std::map<std::string, double> nsPerPair;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* set : {"walking", "global"}) {
        const auto ours = reporter.nsPerPair.find(std::string("DistDirs_WGS84/") + set);
        const auto theirs = reporter.nsPerPair.find(std::string("GeographicLib/") + set);
        // Printed only when both sides of a set ran (a filter may exclude one) and the reference
        // time is positive, so the division is defined.
        if (ours != reporter.nsPerPair.end() && theirs != reporter.nsPerPair.end() && theirs->second > 0) {
            // Below 1 means DistDirs_WGS84 is faster: 40 ns against 100 ns prints 0.400.
            std::printf("%-8s DistDirs_WGS84 %.0f ns, GeographicLib %.0f ns per pair, time ratio %.3f%s\n",
                        set, ours->second, theirs->second, ours->second / theirs->second,
                        std::string(set) == "walking" ? " (goal: at most 0.5)" : "");
        }
    }
    return 0;
}
