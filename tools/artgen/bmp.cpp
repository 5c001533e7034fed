/*
 * Turns a Canvas into the bytes of a BMP file at 8, 24 or 32 bits per pixel. All three formats
 * start with Headers, which writes both headers from the canvas size, and then append pixel rows
 * bottom-up, padded to whole 32-bit words. The 8-bit path first asks MakePalette for a palette.
 * That palette lists the distinct colours exactly when there are at most 256, and is a median-cut
 * reduction otherwise. Each pixel is then written as the index of its nearest palette colour.
 */
#include "bmp.h"

#include <algorithm>
#include <array>
#include <map>

namespace artgen {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteEntries = 256;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// Writes the low 16 bits low byte first; the casts drop anything higher.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t RowBytes(int width, int bitsPerPixel)
{
    // Rounds the row's bits up to whole 32-bit words. A 42-pixel row is 336 bits at 8 bpp, giving
    // 44 bytes with 2 of padding. At 24 bpp it is 1008 bits, giving 128 bytes, of which 126 hold
    // pixels.
    return ((static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

std::vector<std::uint8_t> Headers(const Canvas& c, int bitsPerPixel, std::uint32_t paletteEntries)
{
    // Pixel data starts after both headers and the palette: 14 + 40 + 256 × 4 = 1078 for Bmp8, and
    // 54 when paletteEntries is 0. An 88 × 88 8-bit picture has 7744 image bytes, so a file of
    // 8822 bytes.
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + paletteEntries * 4;
    const std::uint32_t imageBytes = RowBytes(c.Width(), bitsPerPixel) * static_cast<std::uint32_t>(c.Height());
    std::vector<std::uint8_t> out;
    out.reserve(offset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageBytes);  // file size
    Put32(out, 0);                    // reserved
    Put32(out, offset);               // pixel data offset
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(c.Width()));
    Put32(out, static_cast<std::uint32_t>(c.Height()));  // positive: bottom-up rows
    Put16(out, 1);                                       // planes
    Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB, no compression
    Put32(out, imageBytes);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, paletteEntries);  // colours used
    Put32(out, 0);               // all colours important
    return out;
}

// Packs a colour into 24 bits to key the maps; ascending keys order colours by red, then green,
// then blue.
std::uint32_t Key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

// The squared distance ranks candidates the same as the true distance, without a square root.
int Distance(Rgb a, Rgb b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

struct Entry {
    Rgb colour;
    std::uint32_t count;
};

std::uint8_t Channel(Rgb c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// Median cut over the distinct colours, each weighted by how often it occurs.
std::vector<Rgb> MedianCut(std::vector<Entry> colours, std::size_t wanted)
{
    // A box is the index range [begin, end) of `colours`. Splitting sorts that range in place and
    // divides it, so the boxes always tile the vector without overlapping.
    struct Box {
        std::size_t begin, end;
    };
    // Returns the largest max − min spread over the three channels and sets `axis` to that
    // channel; on a tie the earlier channel wins because the test is strict.
    const auto widest = [&](const Box& b, int& axis) {
        int best = -1;
        for (int a = 0; a < 3; ++a) {
            std::uint8_t lo = 255, hi = 0;
            for (std::size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, Channel(colours[i].colour, a));
                hi = std::max(hi, Channel(colours[i].colour, a));
            }
            if (hi - lo > best) {
                best = hi - lo;
                axis = a;
            }
        }
        return best;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    while (boxes.size() < wanted) {
        // Split the box with the widest spread that still holds two colours.
        std::size_t pick = boxes.size();
        int pickAxis = 0, pickSpread = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            int axis = 0;
            const int spread = widest(boxes[i], axis);
            if (spread > pickSpread) {
                pick = i;
                pickAxis = axis;
                pickSpread = spread;
            }
        }
        // No box is left with at least two colours and a positive spread, so the palette ends up
        // shorter than `wanted`.
        if (pick == boxes.size())
            break;
        Box box = boxes[pick];
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
        std::stable_sort(first, last, [pickAxis](const Entry& a, const Entry& b) {
            return Channel(a.colour, pickAxis) < Channel(b.colour, pickAxis);
        });
        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it)
            total += it->count;
        std::uint64_t running = 0;
        // Adds counts until the running total reaches half and cuts just after that colour. The
        // loop stops one short of the end, so both halves keep at least one colour. With counts 1,
        // 1, 10 (total 12), half is never reached early, so the cut falls at index 2.
        std::size_t cut = box.begin + 1;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            running += colours[i].count;
            cut = i + 1;
            if (running * 2 >= total)
                break;
        }
        // The lower half stays in place and the upper half is appended as a new box.
        boxes[pick] = {box.begin, cut};
        boxes.push_back({cut, box.end});
    }
    std::vector<Rgb> palette;
    for (const Box& b : boxes) {
        std::uint64_t r = 0, g = 0, bl = 0, n = 0;
        for (std::size_t i = b.begin; i < b.end; ++i) {
            r += std::uint64_t{colours[i].colour.r} * colours[i].count;
            g += std::uint64_t{colours[i].colour.g} * colours[i].count;
            bl += std::uint64_t{colours[i].colour.b} * colours[i].count;
            n += colours[i].count;
        }
        // Each entry is the count-weighted mean of its box, rounded to nearest by adding n/2.
        // Boxes are never empty and every count is at least 1, so n ≥ 1.
        palette.push_back({static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                           static_cast<std::uint8_t>((bl + n / 2) / n)});
    }
    return palette;
}

}  // namespace

std::vector<Rgb> MakePalette(const Canvas& canvas)
{
    // Keyed by Key, so colours come out in ascending key order, which becomes the palette order
    // when no reduction is needed.
    std::map<std::uint32_t, Entry> histogram;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            auto& e = histogram[Key(canvas.At(x, y))];
            e.colour = canvas.At(x, y);
            ++e.count;
        }
    std::vector<Entry> colours;
    for (const auto& [key, entry] : histogram)
        colours.push_back(entry);
    // With at most 256 distinct colours, every colour gets its own entry, so each pixel later
    // finds its exact colour at distance 0.
    if (colours.size() <= kPaletteEntries) {
        std::vector<Rgb> palette;
        for (const Entry& e : colours)
            palette.push_back(e.colour);
        return palette;
    }
    return MedianCut(std::move(colours), kPaletteEntries);
}

std::vector<std::uint8_t> Bmp8(const Canvas& canvas)
{
    const std::vector<Rgb> palette = MakePalette(canvas);
    std::vector<std::uint8_t> out = Headers(canvas, 8, kPaletteEntries);
    // Entries are written blue, green, red, then a zero byte; slots beyond the palette's size are
    // written as black.
    for (std::uint32_t i = 0; i < kPaletteEntries; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{};
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    // The cache keeps the chosen index for each colour, so each distinct colour is searched for
    // only once; ties keep the lower index because the comparison is strict.
    std::map<std::uint32_t, std::uint8_t> nearest;
    const auto index = [&](Rgb c) {
        const auto found = nearest.find(Key(c));
        if (found != nearest.end())
            return found->second;
        std::size_t best = 0;
        for (std::size_t i = 1; i < palette.size(); ++i)
            if (Distance(palette[i], c) < Distance(palette[best], c))
                best = i;
        return nearest[Key(c)] = static_cast<std::uint8_t>(best);
    };
    const std::uint32_t row = RowBytes(canvas.Width(), 8);
    // Rows run from the canvas bottom upward, matching the positive height in the header, and each
    // is followed by zero bytes up to RowBytes.
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.Width(); ++x)
            out.push_back(index(canvas.At(x, y)));
        out.insert(out.end(), row - static_cast<std::uint32_t>(canvas.Width()), 0);
    }
    return out;
}

std::vector<std::uint8_t> Bmp24(const Canvas& canvas)
{
    std::vector<std::uint8_t> out = Headers(canvas, 24, 0);
    const std::uint32_t row = RowBytes(canvas.Width(), 24);
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgb c = canvas.At(x, y);
            // The channels are stored blue first, as in the palette.
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.insert(out.end(), row - static_cast<std::uint32_t>(canvas.Width()) * 3, 0);
    }
    return out;
}

std::vector<std::uint8_t> Bmp32(const Canvas& canvas)
{
    std::vector<std::uint8_t> out = Headers(canvas, 32, 0);
    // At four bytes per pixel every row is already a whole number of 32-bit words, so no padding
    // follows.
    for (int y = canvas.Height() - 1; y >= 0; --y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const Rgb c = canvas.At(x, y);
            out.insert(out.end(), {c.b, c.g, c.r, 255});
        }
    return out;
}

}  // namespace artgen
