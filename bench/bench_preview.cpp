// What a photo preview costs: the photo window and the favourites preview hand
// a ".jpg" to the image loader module (aygshell.so from the program folder) on
// the window's thread, which waits for it. Measured for an 8000 x 8000 photo
// (a 64-megapixel camera's) and a 4000 x 3000 one (a phone's): the time one
// load holds the window, and how far the process's peak memory rose over the
// runs above the process's peak before the first (ru_maxrss).
//
// Preview: a smooth picture (gradients), which compresses far better than a
// photo and so understates the decoding time. PreviewNoisy: the same sizes as
// noise over gradients, as a camera's sequential JPEG; its entropy-coded data
// is of a real photo's size. ManyScans: progressive JPEGs of 8192 x 8192 (the
// noisy picture) with the encoder's ordinary 10 scans and with more: how long
// one holds the window before it shows or is refused. ManyScansBehindEmptySegment:
// the same with an application segment of length 0 right after the
// start-of-image marker, which the decoder reads on past.
#include "bench/measure.h"
#include "platform/bitmap.h"
#include "tests/support/progressive_jpeg.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// What MakePhoto draws: the smooth picture, or the noisy one with this many
// scans (or progressive_jpeg::kSequential, kOrdinaryProgression).
constexpr int kSmooth = -2;

// Writes a JPEG of this size and kind, with `afterStart` put right after its
// start-of-image marker (noisy pictures only). Made in a child process, so
// that the encoder's memory is not counted here.
std::string MakePhoto(int width, int height, int kind = kSmooth, const std::vector<unsigned char>& afterStart = {})
{
    const std::string path = "/tmp/qm_bench_preview_" + std::to_string(::getpid()) + "_" + std::to_string(width) + "x" +
                             std::to_string(height) + "_" + std::to_string(kind) + "_" +
                             std::to_string(afterStart.size()) + ".jpg";
    const pid_t child = ::fork();
    if (child == 0 && kind != kSmooth) {
        std::vector<unsigned char> jpeg = progressive_jpeg::Encode(width, height, kind);
        if (jpeg.size() > 2)
            jpeg.insert(jpeg.begin() + 2, afterStart.begin(), afterStart.end());
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool ok = !jpeg.empty() && out != nullptr && std::fwrite(jpeg.data(), 1, jpeg.size(), out) == jpeg.size()
                        && std::fclose(out) == 0;
        ::_exit(ok ? 0 : 1);
    }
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

void Load(benchmark::State& state, int width, int height, int kind, const std::vector<unsigned char>& afterStart = {})
{
    BaselineKb();
    const std::string path = MakePhoto(width, height, kind, afterStart);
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
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        state.counters["file_MB"] = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    std::remove(path.c_str());
}

void Preview(benchmark::State& state)
{
    Load(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kSmooth);
}

void PreviewNoisy(benchmark::State& state)
{
    Load(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), progressive_jpeg::kSequential);
}

// Argument: the number of scans, 0 for the encoder's ordinary progression.
void ManyScans(benchmark::State& state)
{
    Load(state, 8192, 8192, static_cast<int>(state.range(0)));
}

// Argument: the number of scans.
void ManyScansBehindEmptySegment(benchmark::State& state)
{
    Load(state, 8192, 8192, static_cast<int>(state.range(0)), {0xFF, 0xE1, 0x00, 0x00});
}

// Each size in a run of its own (--benchmark_filter), so that the peak of one
// does not hide the other's.
BENCHMARK(Preview)->Args({8000, 8000})->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreviewNoisy)->Args({8000, 8000})->Args({4000, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManyScans)->Arg(0)->Arg(64)->Arg(100)->Arg(883)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManyScansBehindEmptySegment)->Arg(883)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
