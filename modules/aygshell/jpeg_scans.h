// How many scans a JPEG stream holds, found by walking its markers without
// decoding anything: each start-of-scan marker begins a scan. The walk reads
// every byte at most twice, so its cost is linear in the stream's length
// whatever the bytes are.
#pragma once

#include <cstddef>

namespace jpeg_scans {

// The start-of-scan markers from the start-of-image marker that opens `data`
// to the end-of-image marker (or the end of the data), counted as the decoder
// meets them: marker segments are skipped by their length (one too short to
// cover its own two bytes ends right after them), and a scan's entropy-coded
// data runs to the first marker from 0xC0 up that is not a restart marker (a
// 0xFF byte followed by 0x00 is a data byte). Bytes between segments that are
// no marker are passed over, as the decoder passes over them. Where the bytes
// are damaged the walk reads on wherever the decoder might, so it never counts
// fewer scans than the decoder starts. Counting stops at `enough`; 0 when
// `data` does not open with a start-of-image marker.
int Count(const unsigned char* data, std::size_t size, int enough);

}  // namespace jpeg_scans
