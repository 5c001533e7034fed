#include "favorites/favorites_store.h"

#include "favorites/photo_files.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr std::size_t kCoordinateElements = 2;  // longitude, latitude

// Names match as the settings file matches them: A to Z without regard to case.
std::string FoldedName(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// True while the file still has a line of that name (letter case ignored).
bool HasKey(const TIniFile& ini, const std::string& name)
{
    StringArray keys;
    ini.ReadSection(FavoritesSection, keys);
    const std::string folded = FoldedName(name);
    return !name.empty() &&
           std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return FoldedName(key) == folded; });
}

FavoriteNameFault RuleFault(const std::string& name)
{
    if (name.empty())
        return FavoriteNameFault::Empty;
    if (name.find('=') != std::string::npos)
        return FavoriteNameFault::HasEquals;
    if (HasLineBreak(name))
        return FavoriteNameFault::HasLineBreak;
    if (name.front() == ';')
        return FavoriteNameFault::StartsWithSemicolon;
    if (name.front() == '[')
        return FavoriteNameFault::StartsWithBracket;
    return FavoriteNameFault::None;
}

bool UsableText(const std::string& text)
{
    return !text.empty() && text.find(';') == std::string::npos && !HasLineBreak(text);
}

}  // namespace

std::string FavoriteValue::PhotoBase() const { return hasPosition ? PhotoBaseName(latText, lonText) : std::string(); }

FavoriteValue DecodeFavoriteValue(const std::string& value)
{
    FavoriteValue decoded;
    decoded.value = value;
    if (value.empty())
        return decoded;
    const StringArray elements = SplitString(value, ';');
    // One text alone (no ";", or only a trailing one) is no position: there
    // is no second text to read.
    if (elements.size() < kCoordinateElements)
        return decoded;
    decoded.hasPosition = true;
    decoded.lonText = elements[0];
    decoded.latText = elements[1];
    return decoded;
}

FavoriteValue DecodeFavorite(const TIniFile& ini, const std::string& name)
{
    return DecodeFavoriteValue(ini.ReadString(FavoritesSection, name, std::string()));
}

std::optional<StringArray> FavoriteNames(const TIniFile& ini)
{
    if (!ini.SectionExists(FavoritesSection))
        return std::nullopt;
    StringArray keys;
    ini.ReadSection(FavoritesSection, keys);
    StringArray names;
    std::unordered_set<std::string> seen;
    for (const std::string& key : keys) {
        // A line without a name can never be chosen or deleted; a second
        // spelling of a name would reach the first line's favourite.
        if (key.empty() || !seen.insert(FoldedName(key)).second)
            continue;
        names.push_back(key);
    }
    return names;
}

bool PhotoInUse(const TIniFile& ini, const StringArray& names, const std::string& base)
{
    if (base.empty())
        return false;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return DecodeFavorite(ini, name).PhotoBase() == base; });
}

void DeletePhoto(const std::string& base) { DeletePhotoFiles(base); }

void RemoveFavorite(TIniFile& ini, StringArray& names, std::size_t index)
{
    if (index >= names.size())
        return;
    const std::string name = names[index];
    const std::string base = DecodeFavorite(ini, name).PhotoBase();
    ini.DeleteKey(FavoritesSection, name);
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(index));
    if (std::optional<StringArray> listed = FavoriteNames(ini))
        names = std::move(*listed);
    // A photo that another favourite still shows stays.
    if (!base.empty() && !PhotoInUse(ini, names, base))
        DeletePhoto(base);
}

void RemoveAllFavorites(TIniFile& ini, StringArray& names)
{
    for (const std::string& name : names) {
        // Every line of the name goes, so no favourite hidden behind a listed
        // one in another letter case is left behind.
        while (HasKey(ini, name)) {
            const std::string base = DecodeFavorite(ini, name).PhotoBase();
            if (!base.empty())
                DeletePhoto(base);
            ini.DeleteKey(FavoritesSection, name);
        }
    }
    names.clear();
}

bool DeleteFavoritePhoto(const TIniFile& ini, const std::string& name)
{
    const FavoriteValue favorite = DecodeFavorite(ini, name);
    if (!favorite.hasPosition)
        return false;
    DeletePhotoFiles(favorite.PhotoBase());
    return true;
}

FavoriteNameFault FavoriteNameProblem(const std::string& name, const StringArray& taken)
{
    const std::string trimmed = Trim(name);
    if (const FavoriteNameFault fault = RuleFault(trimmed); fault != FavoriteNameFault::None)
        return fault;
    const std::string folded = FoldedName(trimmed);
    const bool clash =
        std::any_of(taken.begin(), taken.end(), [&](const std::string& other) { return FoldedName(other) == folded; });
    return clash ? FavoriteNameFault::Taken : FavoriteNameFault::None;
}

FavoriteNameFault FavoriteNameProblem(const std::string& name, const TIniFile& ini)
{
    StringArray taken;
    ini.ReadSection(FavoritesSection, taken);
    return FavoriteNameProblem(name, taken);
}

std::vector<AddOutcome> AddFavorites(const std::string& fileName, const std::vector<NewFavorite>& entries)
{
    TIniFile ini(fileName);
    StringArray keys;
    ini.ReadSection(FavoritesSection, keys);
    std::unordered_set<std::string> taken;
    for (const std::string& key : keys)
        taken.insert(FoldedName(key));

    std::vector<AddOutcome> outcomes;
    outcomes.reserve(entries.size());
    std::vector<TIniFile::Value> added;
    for (const NewFavorite& entry : entries) {
        AddOutcome outcome;
        const std::string name = Trim(entry.name);
        const std::string lon = Trim(entry.lonText);
        const std::string lat = Trim(entry.latText);
        outcome.nameFault = RuleFault(name);
        if (outcome.nameFault == FavoriteNameFault::None && taken.count(FoldedName(name)) != 0)
            outcome.nameFault = FavoriteNameFault::Taken;
        outcome.badTexts = !UsableText(lon) || !UsableText(lat);
        if (outcome.nameFault == FavoriteNameFault::None && !outcome.badTexts) {
            added.push_back({FavoritesSection, name, lon + ";" + lat});
            taken.insert(FoldedName(name));
            outcome.added = true;
        }
        outcomes.push_back(outcome);
    }
    // One rewrite for the whole batch: all of it is stored or none.
    ini.WriteStrings(added);
    return outcomes;
}
