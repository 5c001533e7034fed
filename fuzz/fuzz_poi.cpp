// Point files come from anywhere: every line the reader takes as a point must
// carry coordinates within range, and every point the store then accepts must
// read back from the settings file exactly, under a name no other accepted name
// equals in any letter case.
#include "core/ini_file.h"
#include "core/text_helpers.h"
#include "favorites/favorites_store.h"
#include "favorites/poi_import.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Strict UTF-8, checked here on its own terms (QString's decoder would take
// overlong forms and surrogates as errors too, but is not in this build).
bool StrictUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t more = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2
                                               : b >= 0xF0 && b <= 0xF4 ? 3 : 9;
        if (more == 9 || text.size() - i <= more)
            return false;
        std::uint32_t c = more == 0 ? b : b & (0x3F >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

void CheckPoint(const std::string& lonText, const std::string& latText)
{
    const double lon = ParseFloat(lonText);
    const double lat = ParseFloat(latText);
    Check(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180 && (lat != 0 || lon != 0));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The whole input as one line must not crash either.
    const PoiLine single = ReadPoiLine(text);
    if (single.kind == PoiLineKind::Point)
        CheckPoint(single.longitude, single.latitude);

    // Whatever the file's encoding, names reach the settings file as UTF-8;
    // UTF-8 is kept as it is.
    const std::string utf8 = PoiTextAsUtf8(text);
    Check(StrictUtf8(utf8));
    const std::string rest = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    if (StrictUtf8(rest) && text.compare(0, 2, "\xFF\xFE") != 0 && text.compare(0, 2, "\xFE\xFF") != 0)
        Check(utf8 == rest);

    std::vector<NewFavorite> points;
    PoiImportResult result;
    ReadPoiText(text, points, result);
    for (const NewFavorite& point : points)
        CheckPoint(point.lonText, point.latText);
    if (points.empty())
        return 0;

    // Round trip through the settings file, which already holds one favourite.
    const std::string path = "/tmp/quellmark-fuzz-poi-" + std::to_string(getpid()) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    std::fputs("[favorites]\r\nCar=9.1;45.1\r\n", f);
    std::fclose(f);
    const std::vector<AddOutcome> outcomes = AddFavorites(path, points);
    Check(outcomes.size() == points.size());
    TIniFile ini(path);
    std::vector<std::string> added{"Car"};
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!outcomes[i].added)
            continue;
        const std::string name = Trim(points[i].name);
        Check(FavoriteNameProblem(name, StringArray(added)) == FavoriteNameFault::None);
        Check(ini.ReadString("favorites", name, "") == points[i].lonText + ";" + points[i].latText);
        added.push_back(name);
    }
    std::remove(path.c_str());
    return 0;
}
