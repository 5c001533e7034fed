/*
 * Draws text in a fixed 5 x 7 dot font. Each character is looked up in a static table of row
 * strings, and each '#' becomes one rectangle. All rectangles of the string are then filled in a
 * single anti-aliased canvas pass. TextWidth and DrawText use the same spacing of one empty column
 * between glyphs, so DrawText centres the text by stepping back half of TextWidth.
 */
#include "font.h"

#include <array>
#include <map>
#include <stdexcept>
#include <vector>

namespace artgen {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
using Glyph = std::array<const char*, kGlyphHeight>;

const std::map<char, Glyph>& Glyphs()
{
    // Built once, on first use, and shared by every call. A glyph is seven row strings of five
    // characters, read top to bottom, with '#' lit and '.' empty.
    static const std::map<char, Glyph> glyphs{
        {'S', {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
        {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
        {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
        {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
        {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
        {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
        {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
        {'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
        {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
        {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
        {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
        {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    };
    return glyphs;
}

}  // namespace

double TextWidth(const std::string& text, double cellWidth)
{
    if (text.empty())
        return 0;
    // Each glyph takes kGlyphWidth + 1 columns, and the last glyph drops its trailing gap. For
    // example, "Sa" at cellWidth 2 gives (2 * 6 - 1) * 2 = 22 pixels.
    return (static_cast<double>(text.size()) * (kGlyphWidth + 1) - 1) * cellWidth;
}

void DrawText(Canvas& canvas, const std::string& text, double centreX, double centreY, double cellWidth,
              double cellHeight, Rgb colour)
{
    const double left = centreX - TextWidth(text, cellWidth) / 2;
    const double top = centreY - kGlyphHeight * cellHeight / 2;
    struct Cell {
        double left, top;
    };
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An unknown character throws before Fill runs, so the canvas never receives part of a
        // word.
        const auto found = Glyphs().find(text[i]);
        if (found == Glyphs().end())
            throw std::runtime_error(std::string("artgen: no glyph for '") + text[i] + "'");
        // Glyph i starts (kGlyphWidth + 1) * i cells to the right of the text's left edge.
        const double glyphLeft = left + static_cast<double>(i) * (kGlyphWidth + 1) * cellWidth;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (found->second[static_cast<std::size_t>(row)][col] == '#') {
                    cells.push_back({glyphLeft + col * cellWidth, top + row * cellHeight});
                }
    }
    // One Fill covers all cells, so each sample point is tested against every lit dot. The
    // half-open bounds make a point on an edge shared by two adjacent cells count only once.
    canvas.Fill(
        [&](double x, double y) {
            for (const Cell& c : cells)
                if (x >= c.left && x < c.left + cellWidth && y >= c.top && y < c.top + cellHeight)
                    return true;
            return false;
        },
        colour);
}

}  // namespace artgen
