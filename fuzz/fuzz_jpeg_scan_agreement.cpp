// The scan count stands guard before the decoder: whatever the bytes, it must
// never count fewer scans than libjpeg goes on to start on the same bytes, or
// a file could slip hundreds of scans past the limit. The decoder here reads
// on past its warnings (damaged data, a missing restart marker), so it goes at
// least as far as the image loader's, which stops at the first of them.
#include "modules/aygshell/jpeg_scans.h"

// jpeglib.h takes FILE from before it.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>

namespace {

// One more than the loader's limit: past it, more scans change nothing.
constexpr int kEnough = 101;
// Small pictures only, so that each scan is decoded quickly.
constexpr long long kMaxPixels = 256LL * 256;
constexpr long kMaxDecoderMemory = 64L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void LeaveOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// The scans libjpeg starts on `data`, up to kEnough; -1 when the picture is
// too large to decode here.
int ScansStarted(const std::uint8_t* data, std::size_t size)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LeaveOnError;
    errors.pub.output_message = Silent;
    // cinfo lives in memory (its address is handed on), so its scan number
    // still holds after an error's jump.
    volatile int result = 0;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        if (static_cast<long long>(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
            result = -1;
        } else {
            // Buffered-image mode: the input side alone, each scan's data
            // decoded into coefficients as the image loader's decoder does.
            cinfo.buffered_image = TRUE;
            jpeg_start_decompress(&cinfo);
            while (cinfo.input_scan_number < kEnough && jpeg_consume_input(&cinfo) != JPEG_REACHED_EOI) {
            }
        }
    }
    if (result == 0)
        result = cinfo.input_scan_number < kEnough ? cinfo.input_scan_number : kEnough;
    jpeg_destroy_decompress(&cinfo);
    return result;
}

// libjpeg is not instrumented: the fuzzer learns how far it got from how
// often this loop runs, and keeps inputs that make it start more scans.
void NoteScans(int started)
{
    static volatile int sink = 0;
    for (int i = 0; i < started; ++i)
        sink = sink + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int started = ScansStarted(data, size);
    NoteScans(started);
    if (started >= 0 && jpeg_scans::Count(data, size, kEnough) < started)
        std::abort();
    return 0;
}
