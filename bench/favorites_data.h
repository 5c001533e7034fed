// What the two favourites benchmarks share: a temporary program folder with
// its photo folder, n favourites with distinct coordinates (so each has its
// own photo name), the point file of an import, and the per-favourite figure.
#pragma once

#include "favorites/photo_files.h"
#include "platform/program_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench_favorites {

namespace fs = std::filesystem;

inline void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A program folder in the temporary folder, removed with the object.
class ProgramFolder {
public:
    ProgramFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-bench-favorites-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        fs::create_directory(path_ / "shoots");
        platform::SetProgramFolderForTesting(path_.string());
    }
    ~ProgramFolder()
    {
        platform::SetProgramFolderForTesting("");
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string Settings() const { return (path_ / "settings.ini").string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Distinct coordinate texts for favourite i.
inline std::string Lon(long i) { return std::to_string(7 + (i % 1000) * 0.001).substr(0, 9); }
inline std::string Lat(long i) { return "45." + std::to_string(100000 + i); }

inline constexpr char kOtherSections[] = "[settaggi]\r\ncomport=7\r\ncomportopt=0\r\nenglish=1\r\n\r\n"
                                         "[positions]\r\nlatitude=45.4642\r\nlongitude=9.19\r\n";

inline std::string SettingsWith(long n)
{
    std::string text = kOtherSections;
    text += "\r\n[favorites]\r\n";
    for (long i = 0; i < n; ++i)
        text += "Place " + std::to_string(i) + "=" + Lon(i) + ";" + Lat(i) + "\r\n";
    return text;
}

// A point file of n lines, as "POI > favorites" reads it.
inline std::string PointsFile(long n)
{
    std::string points;
    for (long i = 0; i < n; ++i)
        points += Lon(i) + "," + Lat(i) + ",Point of interest " + std::to_string(i) + "\r\n";
    return points;
}

inline void PutPhoto(long i) { Write(platform::ToLinuxPath(PhotoBaseName(Lat(i), Lon(i)) + ".jpg"), "photo"); }

// The figure to read: it must stay flat as n grows.
inline void PerFavourite(benchmark::State& state, long n)
{
    state.counters["per_favourite"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void Sizes(benchmark::internal::Benchmark* b)
{
    for (long n : {1000L, 4000L, 16000L, 20000L, 50000L, 200000L})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

}  // namespace bench_favorites
