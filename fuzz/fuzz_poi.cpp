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
