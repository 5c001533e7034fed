// A favourite's value and name come from settings.ini, which people edit by
// hand: any text must decode without a crash, and no text may make a photo
// name that leaves the photo folder.
#include "core/ini_file.h"
#include "favorites/favorites_store.h"
#include "favorites/photo_files.h"
#include "platform/program_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckBase(const std::string& base)
{
    Check(base.empty() || (base.rfind(PhotoFolder(), 0) == 0 && IsPhotoPath(base + ".jpg")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool folderSet = (platform::SetProgramFolderForTesting("/prog"), true);
    (void)folderSet;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const FavoriteValue decoded = DecodeFavoriteValue(text);
    Check(decoded.hasPosition == (SplitString(text, ';').size() >= 2));
    Check(decoded.hasPosition || (decoded.lonText.empty() && decoded.latText.empty()));
    CheckBase(decoded.PhotoBase());
    Check(PhotoKey(text).size() <= 8);

    // Half the input as a latitude text, the rest as a longitude text.
    const std::string lat = text.substr(0, size / 2);
    const std::string lon = text.substr(size / 2);
    const std::string base = PhotoBaseName(lat, lon);
    CheckBase(base);
    Check(base.empty() == !(PhotoKeyUsable(PhotoKey(lat)) && PhotoKeyUsable(PhotoKey(lon))));

    // A name that passes the rules is one the settings file can hold as itself.
    if (FavoriteNameProblem(text, StringArray{}) == FavoriteNameFault::None) {
        const std::string name = Trim(text);
        Check(IniDocument::KeyNameFault(name).empty());
        IniDocument document;
        Check(document.Set(FavoritesSection, name, "9.1;45.5"));
        const IniDocument reread(document.Text());
        const std::string* value = reread.Find(FavoritesSection, name);
        Check(value != nullptr && *value == "9.1;45.5");
        StringArray keys;
        reread.ReadSection(FavoritesSection, keys);
        Check(keys.size() == 1 && keys[0] == name);
    }
    return 0;
}
