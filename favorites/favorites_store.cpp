#include "favorites/favorites_store.h"

#include "favorites/photo_files.h"
#include "platform/replace_file.h"
#include "platform/utf16.h"
#include "platform/file_service.h"
#include "platform/program_folder.h"
#include "platform/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

namespace {

std::optional<StringArray> ListedNamesIfAny(const IniDocument& document)
{
    if (!document.SectionExists(FavoritesSection))
        return std::nullopt;
    // A line without a name can never be chosen or deleted; a second
    // spelling of a name would reach the first line's favourite.
    StringArray names;
    document.ReadFirstKeys(FavoritesSection, names);
    return names;
}

FavoriteValue DecodeIn(const IniDocument& document, const std::string& name)
{
    const std::string* value = document.Find(FavoritesSection, name);
    return DecodeFavoriteValue(value ? *value : std::string());
}

bool PhotoInUseIn(const IniDocument& document, const StringArray& names, const std::string& base)
{
    if (base.empty())
        return false;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return DecodeIn(document, name).PhotoBase() == base; });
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

FavoriteValue DecodeFavorite(const TIniFile& ini, const std::string& name) { return DecodeIn(ini.Document(), name); }


bool PhotoInUse(const TIniFile& ini, const StringArray& names, const std::string& base)
{
    return PhotoInUseIn(ini.Document(), names, base);
}

void DeletePhoto(const std::string& base) { DeletePhotoFiles(base); }

// ---------------------------------------------------------------------------
// Erasing photos so that a kill at any moment leaves a favourite with its
// photo or neither.
//
// A favourite's key goes before its photo files, and between the two the
// process may die. So before the settings file is rewritten, the names of the
// photos about to go are written to a hidden file in the photo folder; it is
// removed when the command has finished (or failed: a failed erase is
// reported and what was not erased stays, as before). Found there later, it
// means a command was killed part way: the photos it names whose favourite
// is gone are erased, and those whose favourite is still in the file (the
// kill came before the rewrite) stay. This runs before any favourite is
// listed or added, so a leftover photo can never show as the photo of a new
// favourite at the same coordinates.

namespace {

constexpr char kPendingEraseName[] = ".photos-to-erase";
constexpr std::size_t kMaxPendingEraseBytes = 64u * 1024 * 1024;

std::string PendingErasePath() { return platform::ToLinuxPath(PhotoFolder()) + kPendingEraseName; }

// The photo file names (without folder and extension) listed in the file, or
// false when there is none.
bool ReadPendingErase(std::vector<std::string>& names)
{
    const int fd = ::open(PendingErasePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kMaxPendingEraseBytes;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxPendingEraseBytes) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // One name a line, each line ended; an unended last line is not taken.
    names.clear();
    for (std::size_t from = 0, end; ok && (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        names.push_back(text.substr(from, end - from));
    return true;
}

// Written before the settings file changes, removed when the command is over.
class PendingErase {
public:
    explicit PendingErase(const std::vector<std::string>& bases)
    {
        if (bases.empty())
            return;
        const std::size_t folder = PhotoFolder().size();
        std::string text;
        for (const std::string& base : bases)
            text += base.substr(folder) + '\n';
        platform::ReplaceFileAtomically(PendingErasePath(), text, "the note of the photos to erase in the photo folder");
        written_ = true;
    }
    ~PendingErase()
    {
        if (written_ && !keep_)
            ::unlink(PendingErasePath().c_str());
    }
    PendingErase(const PendingErase&) = delete;
    PendingErase& operator=(const PendingErase&) = delete;

    // Left for the next command to finish.
    void Keep() { keep_ = true; }

private:
    bool written_ = false;
    bool keep_ = false;
};

// The photo files of the bases that exist now, base by base in extension order.
struct PhotoFile {
    std::string path;
    std::size_t owner;  // index of the base in the list given
};
// The names in the photo folder, or none when it cannot be listed.
std::optional<std::unordered_set<std::string>> PhotoFolderNames()
{
    DIR* folder = ::opendir(platform::ToLinuxPath(PhotoFolder()).c_str());
    if (folder == nullptr)
        return std::nullopt;
    std::unordered_set<std::string> names;
    while (const dirent* entry = ::readdir(folder))
        names.insert(entry->d_name);
    ::closedir(folder);
    return names;
}

std::vector<PhotoFile> ExistingPhotos(const std::vector<std::string>& bases)
{
    // For many favourites the folder is listed once, and only the names found
    // in it are tested, instead of five lookups for each favourite.
    std::optional<std::unordered_set<std::string>> listed;
    if (bases.size() > 16)
        listed = PhotoFolderNames();
    const std::size_t folder = PhotoFolder().size();
    std::vector<PhotoFile> files;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        for (const char* ext : PhotoExtensions) {
            const std::string path = bases[i] + ext;
            if (listed && listed->count(path.substr(folder)) == 0)
                continue;
            if (PhotoFileExists(path))
                files.push_back({path, i});
        }
    }
    return files;
}

// Erases one photo file as DeletePhotoFiles does: a file already gone is
// skipped, any other failure raises EInOutError.
void ErasePhotoFile(const std::string& path)
{
    if (DeleteFileW(platform::Widen(path)))
        return;
    const int error = static_cast<int>(GetLastError());
    if (error == ENOENT)
        return;
    throw EInOutError(error, "Cannot erase \"" + platform::ToLinuxPath(path) + "\": " + platform::SysErrorMessage(error));
}

// The bases of the photos the listed favourites show.
std::unordered_set<std::string> BasesInUse(const TIniFile& ini, const StringArray& names)
{
    std::unordered_set<std::string> bases;
    for (const std::string& name : names) {
        const std::string base = DecodeFavorite(ini, name).PhotoBase();
        if (!base.empty())
            bases.insert(base);
    }
    return bases;
}

StringArray ListedNames(const TIniFile& ini)
{
    if (std::optional<StringArray> names = ListedNamesIfAny(ini.Document()))
        return std::move(*names);
    return {};
}

}  // namespace

void FinishInterruptedPhotoErase(const TIniFile& ini)
{
    // A note killed while it was written is half a note: nothing to finish,
    // only to remove. A note being written by another copy of the program is
    // locked and stays.
    platform::RemoveUnlockedLeftovers(platform::ToLinuxPath(PhotoFolder()), [](const char* name) {
        return platform::IsTemporaryNameOf(name, kPendingEraseName);
    });
    std::vector<std::string> names;
    if (!ReadPendingErase(names))
        return;
    const std::unordered_set<std::string> inUse = BasesInUse(ini, ListedNames(ini));
    for (const std::string& name : names) {
        const std::string base = PhotoFolder() + name;
        if (inUse.count(base) != 0 || !IsPhotoPath(base + ".jpg"))
            continue;
        try {
            DeletePhotoFiles(base);
        } catch (const EInOutError&) {
            // A photo the user protected stays, as a failed erase leaves it.
        }
    }
    ::unlink(PendingErasePath().c_str());
}

std::optional<StringArray> FavoriteNames(const TIniFile& ini)
{
    // The list is loaded at start-up before anything else touches the
    // favourites: a delete killed part way is finished first. A note may also
    // be the one of a delete under way in another copy of the program, which
    // holds the settings file's lock until it is over; so the note is finished
    // under that lock, from the file as it is then.
    if (::access(PendingErasePath().c_str(), F_OK) == 0) {
        try {
            TIniFile current(ini.FileName(), IniDocument());
            current.Locked([&current] { FinishInterruptedPhotoErase(current); });
        } catch (const EIniFileError&) {
            // The settings file cannot be read or locked now: the note waits
            // for the next command.
        }
    } else {
        FinishInterruptedPhotoErase(ini);  // half notes only: there is no note
    }
    return ListedNamesIfAny(ini.Document());
}

namespace {
void RemoveFavoriteLocked(TIniFile& ini, StringArray& names, std::size_t index);
void RemoveAllFavoritesLocked(TIniFile& ini, StringArray& names);
std::vector<AddOutcome> AddFavoritesLocked(TIniFile& ini, const std::vector<NewFavorite>& entries);
}  // namespace

void RemoveFavorite(TIniFile& ini, StringArray& names, std::size_t index)
{
    if (index >= names.size())
        return;
    // From the file as it is now, under its lock, to the last photo erased:
    // what another copy of the program wrote meanwhile stays.
    ini.Locked([&] { RemoveFavoriteLocked(ini, names, index); });
}

namespace {

void RemoveFavoriteLocked(TIniFile& ini, StringArray& names, std::size_t index)
{
    FinishInterruptedPhotoErase(ini);
    const std::string name = names[index];
    const std::string base = DecodeFavorite(ini, name).PhotoBase();

    // What the list and the file will hold once the key is gone, worked out
    // first so that the photos to erase are known before the file changes.
    StringArray listed = names;
    listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(index));
    IniDocument changed = ini.Document();
    const bool found = changed.Delete(FavoritesSection, name);
    if (std::optional<StringArray> reloaded = ListedNamesIfAny(changed))
        listed = std::move(*reloaded);
    // A photo that another favourite still shows stays.
    std::vector<PhotoFile> photos;
    if (!base.empty() && !PhotoInUseIn(changed, listed, base))
        photos = ExistingPhotos({base});

    const PendingErase pending(photos.empty() ? std::vector<std::string>{} : std::vector<std::string>{base});
    if (found)
        ini.StoreDocument(std::move(changed));
    names = std::move(listed);
    for (const PhotoFile& photo : photos)
        ErasePhotoFile(photo.path);
}

void RemoveAllFavoritesLocked(TIniFile& ini, StringArray& names)
{
    FinishInterruptedPhotoErase(ini);

    // Every line of each listed name goes, so no favourite hidden behind a
    // listed one in another letter case is left behind. The photos go in list
    // order, the lines of one name in file order.
    std::vector<IniDocument::KeyValue> lines;
    ini.ReadSectionValues(FavoritesSection, lines);
    std::unordered_map<std::string, std::vector<std::size_t>> linesOf;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].key.empty())
            linesOf[FoldedName(lines[i].key)].push_back(i);

    struct Step {
        std::size_t name;  // index in names
        std::string base;
    };
    std::vector<Step> steps;
    StringArray removed;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const auto found = linesOf.find(FoldedName(names[n]));
        if (found == linesOf.end())
            continue;
        for (const std::size_t line : found->second)
            steps.push_back({n, DecodeFavoriteValue(lines[line].value).PhotoBase()});
        removed.push_back(names[n]);
        linesOf.erase(found);  // a name listed twice is done once
    }

    // Favourites that share a photo name it once.
    std::vector<std::string> bases;
    std::vector<std::size_t> firstStep;  // the step whose photo it is
    std::unordered_set<std::string> seen;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (!steps[k].base.empty() && seen.insert(steps[k].base).second) {
            bases.push_back(steps[k].base);
            firstStep.push_back(k);
        }
    }
    const std::vector<PhotoFile> photos = ExistingPhotos(bases);
    std::vector<std::string> withPhotos;
    for (const PhotoFile& photo : photos)
        if (withPhotos.empty() || withPhotos.back() != bases[photo.owner])
            withPhotos.push_back(bases[photo.owner]);

    const IniDocument before = ini.Document();
    PendingErase pending(withPhotos);
    ini.DeleteKeys(FavoritesSection, removed);  // one rewrite for all of them
    for (const PhotoFile& photo : photos) {
        try {
            ErasePhotoFile(photo.path);
        } catch (const EInOutError&) {
            // As if each favourite had gone after its photos: the ones before
            // this photo's favourite are gone, it and the ones after are put back.
            const std::size_t stop = firstStep[photo.owner];
            StringArray done;
            std::size_t doneOfStopName = 0;
            for (std::size_t k = 0; k < stop; ++k) {
                if (steps[k].name == steps[stop].name)
                    ++doneOfStopName;
                else if (done.empty() || done.back() != names[steps[k].name])
                    done.push_back(names[steps[k].name]);
            }
            IniDocument restored = before;
            restored.DeleteAll(FavoritesSection, done);
            for (std::size_t i = 0; i < doneOfStopName; ++i)
                restored.Delete(FavoritesSection, names[steps[stop].name]);
            try {
                ini.StoreDocument(std::move(restored));
            } catch (const EIniFileError&) {
                pending.Keep();  // the favourites are gone: the next command erases the rest
            }
            throw;
        }
    }
    names.clear();
}

}  // namespace

void RemoveAllFavorites(TIniFile& ini, StringArray& names)
{
    // One lock from reading the file to the last photo, so that a failed
    // photo erase writes back what this command took away and nothing that
    // another copy of the program wrote meanwhile is lost.
    ini.Locked([&] { RemoveAllFavoritesLocked(ini, names); });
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
    // Read once, under the lock.
    TIniFile ini(fileName, IniDocument());
    std::vector<AddOutcome> outcomes;
    // The names are checked against the file as it is under the lock, so that
    // a favourite another copy of the program added meanwhile is neither lost
    // nor given a twin.
    ini.Locked([&] { outcomes = AddFavoritesLocked(ini, entries); });
    return outcomes;
}

namespace {

std::vector<AddOutcome> AddFavoritesLocked(TIniFile& ini, const std::vector<NewFavorite>& entries)
{
    // A photo left by a delete killed part way must not become the new
    // favourite's photo.
    FinishInterruptedPhotoErase(ini);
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
    // A batch that would make the file too large to read back is refused
    // before the long work of adding it (seconds for a large import): the
    // file grows by at least its new lines. The write itself checks the
    // exact size.
    std::size_t grown = ini.Document().Size();
    for (const TIniFile::Value& value : added)
        grown += value.key.size() + 1 + IniDocument::StoredValue(value.value).size() + 2;
    if (grown > kMaxSettingsFileBytes)
        throw ESettingsFileTooLarge("Cannot add " + std::to_string(added.size()) +
                                    " favourites: the settings file would grow beyond what can be read back");
    // One rewrite for the whole batch: all of it is stored or none.
    ini.WriteStrings(added);
    return outcomes;
}

}  // namespace
