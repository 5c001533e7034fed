// Point files come from anywhere: every line the reader accepts must make a
// favourite the settings file stores and reads back exactly, under a usable name
// that no other accepted name equals in any letter case.
#include "core/ini_file.h"
#include "core/text_helpers.h"
#include "favorites/poi_import.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {
void Check(bool ok)
{
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The whole input as one line must not crash either.
    const PoiLine single = ReadPoiLine(text);
    if (single.kind == PoiLineKind::Point)
        Check(IsUsableFavoriteName(single.name) && IsFloat(single.longitude) && IsFloat(single.latitude));

    std::vector<std::string> taken{"Car"};
    std::vector<std::pair<std::string, std::string>> accepted;
    PoiImportResult result;
    ReadPoiText(text, taken, accepted, result);
    Check(result.imported == static_cast<int>(accepted.size()));
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const auto& [name, value] = accepted[i];
        Check(IsUsableFavoriteName(name));
        Check(!SameFavoriteName(name, "Car"));
        for (std::size_t j = 0; j < i; ++j)
            Check(!SameFavoriteName(name, accepted[j].first));
        const StringArray parts = SplitString(value, ';');
        Check(parts.size() == 2);
        const double lon = ParseFloat(parts[0]);
        const double lat = ParseFloat(parts[1]);
        Check(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180 && (lat != 0 || lon != 0));
    }
    if (accepted.empty())
        return 0;

    // Round trip through the settings file.
    const std::string path = "/tmp/quellmark-fuzz-poi-" + std::to_string(getpid()) + ".ini";
    std::remove(path.c_str());
    {
        TIniFile ini(path);
        ini.WriteStrings("favorites", accepted);
    }
    TIniFile again(path);
    StringArray names;
    again.ReadSection("favorites", names);
    Check(names.size() == accepted.size());
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        Check(names[i] == accepted[i].first);
        Check(again.ReadString("favorites", accepted[i].first, "") == accepted[i].second);
    }
    std::remove(path.c_str());
    return 0;
}
