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

#include "bench/favorites_data.h"
#include "favorites/favorites_store.h"
#include "favorites/poi_import.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace bench_favorites;

void Import(benchmark::State& state)
{
    const long n = state.range(0);
    ProgramFolder folder;
    const std::string poi = folder.File("points.txt");
    Write(poi, PointsFile(n));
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
    ProgramFolder folder;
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
    ProgramFolder folder;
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

}  // namespace

BENCHMARK(Import)->Apply(Sizes);
BENCHMARK(Delete)->Apply(Sizes);
BENCHMARK(DeleteAll)->Apply(Sizes);

BENCHMARK_MAIN();
