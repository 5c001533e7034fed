// What a photo preview costs: the photo window and the favourites preview hand
// a ".jpg" to the image loader module (aygshell.so from the program folder) on
// the window's thread, which waits for it. Measured for an 8000 x 8000 photo
// (a 64-megapixel camera's) and a 4000 x 3000 one (a phone's): the time one
// load holds the window, and how far the process's peak memory rose over the
// runs above the process's peak before the first (ru_maxrss).
#include "bench/measure.h"
#include "platform/bitmap.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using LoadImageFn = HBITMAP (*)(const char16_t*);

long PeakKb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Writes a photo-like JPEG (smooth gradients with some texture) of this size.
// Made in a child process, so that the encoder's memory is not counted here.
std::string MakePhoto(int width, int height)
{
    const std::string path = "/tmp/qm_bench_preview_" + std::to_string(::getpid()) + "_" + std::to_string(width) + "x" +
                             std::to_string(height) + ".jpg";
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = static_cast<unsigned char>(x * 255 / width);
                p[1] = static_cast<unsigned char>(y * 255 / height);
                p[2] = static_cast<unsigned char>((x ^ y) & 0x3F);
            }
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0)
            ::_exit(1);
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool ok = out != nullptr && std::fwrite(jpeg, 1, size, out) == size && std::fclose(out) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::string();
}

// The peak before any preview, taken once per run.
long BaselineKb()
{
    static const long baseline = PeakKb();
    return baseline;
}

LoadImageFn Loader()
{
    static LoadImageFn load = [] {
        void* module = ::dlopen(QM_BENCH_PROGRAM_DIR "/aygshell.so", RTLD_NOW);
        return module ? reinterpret_cast<LoadImageFn>(::dlsym(module, "SHLoadImageFile")) : nullptr;
    }();
    return load;
}

void Preview(benchmark::State& state)
{
    BaselineKb();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const std::string path = MakePhoto(width, height);
    const LoadImageFn load = Loader();
    if (path.empty() || load == nullptr) {
        state.SkipWithError("no photo or no aygshell.so");
        return;
    }
    const std::u16string widePath(path.begin(), path.end());
    const long before = BaselineKb();
    int decodedWidth = 0;
    int decodedHeight = 0;
    for (auto _ : state) {
        HBITMAP bitmap = load(widePath.c_str());
        decodedWidth = BitmapWidth(bitmap);
        decodedHeight = BitmapHeight(bitmap);
        benchmark::DoNotOptimize(bitmap);
        DeleteObject(bitmap);
    }
    state.counters["peak_rise_MB"] = static_cast<double>(PeakKb() - before) / 1024.0;
    state.counters["decoded_w"] = decodedWidth;
    state.counters["decoded_h"] = decodedHeight;
    std::remove(path.c_str());
}

// Each size in a run of its own (--benchmark_filter), so that the peak of one
// does not hide the other's.
BENCHMARK(Preview)->Args({8000, 8000})->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
