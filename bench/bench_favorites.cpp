// The favourites commands as the favourites window runs them, on a real
// settings file in a temporary program folder, for 1,000 to 200,000
// favourites. Each measured run is the whole command: the store work (reading
// the settings file, the edit, the rewrite and its flush to disk, the photo
// erase) and the list of names the window reloads afterwards. Only the window's
// own list widget is left out. The figure to read is "per_favourite": it must
// stay flat as the number of favourites grows.
//
// - Import: a point file of n lines through "POI > favorites" into a settings
//   file with a few other keys, then the reload of the list.
// - Delete: one favourite (with a photo) in the middle of n, then the reload.
// - DeleteAll: "Delete all" of n favourites, one in ten with a photo.
//
// The larger sizes take minutes on code whose cost grows with the square of
// n; choose sizes with --benchmark_filter (for example 'Delete/1000$').

#include "favorites/favorites_store.h"
#include "favorites/photo_files.h"
#include "favorites/poi_import.h"
#include "platform/program_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-bench-favorites-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        fs::create_directory(path_ / "shoots");
        platform::SetProgramFolderForTesting(path_.string());
    }
    ~Folder()
    {
        platform::SetProgramFolderForTesting("");
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string Settings() const { return (path_ / "settings.ini").string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Distinct coordinate texts for favourite i, so that each has its own photo name.
std::string Lon(long i) { return std::to_string(7 + (i % 1000) * 0.001).substr(0, 9); }
std::string Lat(long i) { return "45." + std::to_string(100000 + i); }

const char kOtherSections[] = "[settaggi]\r\ncomport=7\r\ncomportopt=0\r\nenglish=1\r\n\r\n"
                              "[positions]\r\nlatitude=45.4642\r\nlongitude=9.19\r\n";

std::string SettingsWith(long n)
{
    std::string text = kOtherSections;
    text += "\r\n[favorites]\r\n";
    for (long i = 0; i < n; ++i)
        text += "Place " + std::to_string(i) + "=" + Lon(i) + ";" + Lat(i) + "\r\n";
    return text;
}

void PutPhoto(long i) { Write(platform::ToLinuxPath(PhotoBaseName(Lat(i), Lon(i)) + ".jpg"), "photo"); }

void PerFavourite(benchmark::State& state, long n)
{
    state.counters["per_favourite"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Import(benchmark::State& state)
{
    const long n = state.range(0);
    Folder folder;
    std::string points;
    for (long i = 0; i < n; ++i)
        points += Lon(i) + "," + Lat(i) + ",Point of interest " + std::to_string(i) + "\r\n";
    const std::string poi = folder.File("points.txt");
    Write(poi, points);
    for (auto _ : state) {
        state.PauseTiming();
        Write(folder.Settings(), kOtherSections);
        state.ResumeTiming();
        const PoiImportResult result = ImportPoiFiles({poi}, folder.Settings());
        const TIniFile ini(folder.Settings());
        const auto names = FavoriteNames(ini);
        if (result.imported != n || !names || static_cast<long>(names->size()) != n)
            state.SkipWithError("import incomplete");
    }
    PerFavourite(state, n);
}

void Delete(benchmark::State& state)
{
    const long n = state.range(0);
    Folder folder;
    const std::string text = SettingsWith(n);
    const long victim = n / 2;
    for (auto _ : state) {
        state.PauseTiming();
        Write(folder.Settings(), text);
        PutPhoto(victim);
        state.ResumeTiming();
        TIniFile ini(folder.Settings());
        StringArray names = *FavoriteNames(ini);
        RemoveFavorite(ini, names, static_cast<std::size_t>(victim));
        if (static_cast<long>(names.size()) != n - 1)
            state.SkipWithError("delete failed");
    }
    PerFavourite(state, n);
}

void DeleteAll(benchmark::State& state)
{
    const long n = state.range(0);
    Folder folder;
    const std::string text = SettingsWith(n);
    for (auto _ : state) {
        state.PauseTiming();
        Write(folder.Settings(), text);
        for (long i = 0; i < n; i += 10)
            PutPhoto(i);
        state.ResumeTiming();
        TIniFile ini(folder.Settings());
        StringArray names = *FavoriteNames(ini);
        RemoveAllFavorites(ini, names);
        if (!names.empty())
            state.SkipWithError("delete all failed");
    }
    PerFavourite(state, n);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (long n : {1000L, 4000L, 16000L, 20000L, 50000L, 200000L})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

}  // namespace

BENCHMARK(Import)->Apply(Sizes);
BENCHMARK(Delete)->Apply(Sizes);
BENCHMARK(DeleteAll)->Apply(Sizes);

BENCHMARK_MAIN();
