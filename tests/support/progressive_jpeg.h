// Sound progressive JPEGs of a chosen number of scans, made with the real
// encoder: for the loader's tests and its benchmark. The picture is noise over
// gradients, so that it compresses as a photo does (long entropy-coded runs,
// many stuffed 0xFF bytes); a restart interval can be asked for.
#pragma once

// jpeglib.h takes FILE from before it.
#include <cstdio>

#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace progressive_jpeg {

// What Encode takes instead of a number of scans: a sequential JPEG of one
// scan, as a camera writes, or the encoder's own ordinary progression (10 scans).
constexpr int kSequential = -1;
constexpr int kOrdinaryProgression = 0;

// Three colour components; each scan after the first codes one AC coefficient
// of one component, at one bit position of its successive approximation.
// Up to 1 + 3 * 63 * 11 scans can be asked for.
inline std::vector<jpeg_scan_info> Script(int scans)
{
    constexpr int kComponents = 3;
    constexpr int kCoefficients = 63;
    constexpr int kBitPositions = 11;  // the deepest successive approximation for 8-bit samples
    std::vector<jpeg_scan_info> script;
    if (scans < 1)
        return script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = kComponents;
    for (int c = 0; c < kComponents; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);  // Ss = Se = Ah = Al = 0: all of DC at once

    // How many scans each coefficient of each component takes, spread evenly.
    std::array<std::array<int, kCoefficients>, kComponents> levels{};
    int left = scans - 1;
    for (int level = 0; level < kBitPositions && left > 0; ++level)
        for (int c = 0; c < kComponents && left > 0; ++c)
            for (int k = 0; k < kCoefficients && left > 0; ++k, --left)
                ++levels[c][k];
    for (int c = 0; c < kComponents; ++c)
        for (int k = 0; k < kCoefficients; ++k) {
            const int n = levels[c][k];
            for (int i = 0; i < n; ++i) {
                jpeg_scan_info scan{};
                scan.comps_in_scan = 1;
                scan.component_index[0] = c;
                scan.Ss = scan.Se = k + 1;
                // First at bit n-1, then one refinement per lower bit.
                scan.Ah = i == 0 ? 0 : n - i;
                scan.Al = n - 1 - i;
                script.push_back(scan);
            }
        }
    return script;
}

// A width x height progressive JPEG of `scans` scans (see Script, or one of
// the two kinds above), quality 90, 4:2:0; `restartInterval` MCUs between restart markers (0: none). Empty when
// the encoder refuses.
inline std::vector<unsigned char> Encode(int width, int height, int scans, unsigned restartInterval = 0)
{
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    std::uint32_t noise = 12345;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    // The library's errors end the process here; an empty result is only for
    // a script it would not take, checked before encoding.
    jerr.error_exit = [](j_common_ptr info) {
        char text[JMSG_LENGTH_MAX];
        (*info->err->format_message)(info, text);
        std::fprintf(stderr, "progressive_jpeg: %s\n", text);
        std::abort();
    };
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.restart_interval = restartInterval;
    const std::vector<jpeg_scan_info> script = Script(scans);
    if (scans == kOrdinaryProgression) {
        jpeg_simple_progression(&cinfo);
    } else if (scans == kSequential) {
        cinfo.optimize_coding = TRUE;
    } else if (!script.empty() && static_cast<int>(script.size()) == scans) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = scans;
    } else {
        jpeg_destroy_compress(&cinfo);
        return {};
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>((noise >> 24) % 32) - 16;
            const int base[3] = {x * 255 / width, y * 255 / height, ((x + y) * 127) / (width + height) + 64};
            for (int c = 0; c < 3; ++c) {
                const int v = base[c] + grain;
                row[static_cast<std::size_t>(x) * 3 + c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> jpeg(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return jpeg;
}

}  // namespace progressive_jpeg
