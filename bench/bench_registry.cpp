// Parsing registry.txt texts of growing size, of three shapes: the usual
// file's lines repeated, one key line with a very deep path (ignored past the
// depth limit, but still read), and many key lines each as deep as allowed.
// The time per byte should stay the same as the size grows.

#include "platform/registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Usual(std::size_t size)
{
    const std::string block =
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver]\nIsEnabled = 1\n"
        "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\GPS Intermediate Driver\\gpsd]\n"
        "Host = \"localhost\"\nPort = 2947\n";
    std::string text;
    while (text.size() + block.size() <= size)
        text += block;
    return text;
}

std::string OneDeepPath(std::size_t size)
{
    std::string text = "[HKEY_LOCAL_MACHINE";
    while (text.size() + 2 + 8 <= size)
        text += "\\a";
    return text + "]\nV = 1\n";
}

std::string ManyDeepPaths(std::size_t size)
{
    std::string text;
    for (int n = 0;; ++n) {
        std::string line = "[HKEY_LOCAL_MACHINE\\k" + std::to_string(n);
        for (std::size_t i = 1; i < platform::MaxKeyDepth; ++i)
            line += "\\a";
        line += "]\nV = 1\n";
        if (text.size() + line.size() > size)
            return text;
        text += line;
    }
}

template <std::string (*Make)(std::size_t)>
void Parse(benchmark::State& state)
{
    const std::string text = Make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const platform::RegistryData data = platform::RegistryData::Parse(text);
        benchmark::DoNotOptimize(data.KeyCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(Parse<Usual>)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse<OneDeepPath>)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse<ManyDeepPaths>)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
