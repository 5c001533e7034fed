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

#include "bench/favorites_data.h"
#include "favorites/form4.h"
#include "favorites/poi_import.h"
#include "platform/fake_message_boxes.h"
#include "platform/lcl/image_control.h"
#include "screen/form1.h"
#include "screen/pictures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <string>

namespace {

using namespace bench_favorites;

// A program folder with the two windows over it, for one benchmark run.
class Windows {
public:
    Windows()
    {
        Write(folder_.Settings(), kOtherSections);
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
    }
    std::string Settings() const { return folder_.Settings(); }
    std::string File(const std::string& name) const { return folder_.File(name); }

private:
    ProgramFolder folder_;  // made first, removed last
};

void Import(benchmark::State& state)
{
    const long n = state.range(0);
    platform::ScopedFakeMessageBoxes boxes;
    Windows windows;
    const std::string poi = windows.File("points.txt");
    Write(poi, PointsFile(n));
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
