// The favourites window's commands as the user runs them, offscreen: the main
// window and the favourites window made as the start-up makes them, message
// boxes answered Yes by a fake, a real settings file in a temporary program
// folder. Each measured run is what the window is frozen for:
// - Import: "POI > favorites" after the file dialog (the import of n points,
//   then the reload of the favourites list);
// - Delete: the Delete button with one favourite (with a photo) selected in
//   the middle of n, the list reloaded;
// - DeleteAll: "Delete all" ticked and the Delete button, n favourites, one in
//   ten with a photo.
// "per_favourite" must stay flat as n grows.

#include "favorites/form4.h"
#include "favorites/photo_files.h"
#include "favorites/poi_import.h"
#include "platform/fake_message_boxes.h"
#include "platform/lcl/image_control.h"
#include "platform/program_folder.h"
#include "screen/form1.h"
#include "screen/pictures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Lon(long i) { return std::to_string(7 + (i % 1000) * 0.001).substr(0, 9); }
std::string Lat(long i) { return "45." + std::to_string(100000 + i); }

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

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

// A program folder with the two windows over it, for one benchmark run.
class Windows {
public:
    Windows()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-bench-favwin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
        fs::create_directory(folder_ / "shoots");
        platform::SetProgramFolderForTesting(folder_.string());
        Write(Settings(), kOtherSections);
        Form1 = new TForm1();
        Form1->FormCreate(Form1);
        Form4 = new TForm4();
        Form4->FormCreate(Form4);
    }
    ~Windows()
    {
        delete Form4;
        Form4 = nullptr;
        delete Form1;
        Form1 = nullptr;
        platform::SetProgramFolderForTesting("");
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Settings() const { return (folder_ / "settings.ini").string(); }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

private:
    fs::path folder_;
};

void PutPhoto(long i) { Write(platform::ToLinuxPath(PhotoBaseName(Lat(i), Lon(i)) + ".jpg"), "photo"); }

void PerFavourite(benchmark::State& state, long n)
{
    state.counters["per_favourite"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Import(benchmark::State& state)
{
    const long n = state.range(0);
    platform::ScopedFakeMessageBoxes boxes;
    Windows windows;
    std::string points;
    for (long i = 0; i < n; ++i)
        points += Lon(i) + "," + Lat(i) + ",Point of interest " + std::to_string(i) + "\r\n";
    const std::string poi = windows.File("points.txt");
    Write(poi, points);
    for (auto _ : state) {
        state.PauseTiming();
        Write(windows.Settings(), kOtherSections);
        state.ResumeTiming();
        // What the menu command does once the file dialog has given the file.
        const PoiImportResult result = ImportPoiFiles({poi}, windows.Settings());
        Form4->LoadFavorites();
        QApplication::processEvents();
        if (result.imported != n || Form4->ListBox1->count() != n)
            state.SkipWithError("import incomplete");
    }
    PerFavourite(state, n);
}

void Delete(benchmark::State& state)
{
    const long n = state.range(0);
    platform::ScopedFakeMessageBoxes boxes;  // "Sure??" answered Yes
    Windows windows;
    const std::string text = SettingsWith(n);
    for (auto _ : state) {
        state.PauseTiming();
        Write(windows.Settings(), text);
        PutPhoto(n / 2);
        Form4->LoadFavorites();
        Form4->SetItemIndex(static_cast<int>(n / 2));
        state.ResumeTiming();
        Form4->elimina_bt->OnClick(Form4->elimina_bt);
        QApplication::processEvents();
        if (Form4->ListBox1->count() != n - 1)
            state.SkipWithError("delete failed");
    }
    PerFavourite(state, n);
}

void DeleteAll(benchmark::State& state)
{
    const long n = state.range(0);
    platform::ScopedFakeMessageBoxes boxes;
    Windows windows;
    const std::string text = SettingsWith(n);
    for (auto _ : state) {
        state.PauseTiming();
        Write(windows.Settings(), text);
        for (long i = 0; i < n; i += 10)
            PutPhoto(i);
        Form4->LoadFavorites();
        Form4->CheckBox1->setChecked(true);
        state.ResumeTiming();
        Form4->elimina_bt->OnClick(Form4->elimina_bt);
        QApplication::processEvents();
        if (Form4->ListBox1->count() != 0)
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    RegisterPictures();
    InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
