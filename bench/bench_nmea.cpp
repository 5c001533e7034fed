// The cost of parsing one second of receiver output, beside the cost of merely
// copying the same text (what the reader hand-off does with it anyway).
#include <benchmark/benchmark.h>

#include <string>

#include "gps/nmea_parser.h"
#include "tools/nmea-sim/nmea_sim.h"

namespace {

using nmeasim::Sentence;

// One second of a typical receiver at 9600 baud: RMC, GGA, GSA and three GSV,
// about 430 bytes.
const std::string& Burst()
{
    static const std::string burst =
        Sentence("GPRMC,101530.000,A,4527.852130,N,00911.398912,E,1.42,84.37,171226,002.1,E,A") +
        Sentence("GPGGA,101530.000,4527.852130,N,00911.398912,E,1,09,1.0,122.4,M,47.6,M,,0000") +
        Sentence("GPGSA,A,3,04,05,09,12,17,24,25,29,31,,,,1.8,1.0,1.5") +
        Sentence("GPGSV,3,1,12,04,62,292,45,05,18,046,38,09,27,150,41,12,71,063,47") +
        Sentence("GPGSV,3,2,12,17,34,208,40,24,09,321,33,25,44,105,44,29,13,276,35") +
        Sentence("GPGSV,3,3,12,31,52,184,46,02,05,012,21,10,03,337,18,20,01,233,15");
    return burst;
}

void BM_ParseBurst(benchmark::State& state)
{
    const std::string& text = Burst();
    for (auto _ : state) {
        CNMEAparser p(text);
        benchmark::DoNotOptimize(p.Latitude);
        benchmark::DoNotOptimize(p.FixQuality);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseBurst);

void BM_CopyBurst(benchmark::State& state)
{
    const std::string& text = Burst();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyBurst);

}  // namespace

BENCHMARK_MAIN();
