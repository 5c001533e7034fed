// Favourites: named target positions in the section "favorites" of the
// settings file, one line each: name=longitude text;latitude text (longitude
// first). A favourite's photo is the photo of its two coordinate texts, so
// favourites with the same photo keys, and the main window's target, share it.
//
// Nothing is cached: the favourites window keeps only the list of names, and
// every value is read from the file when a command needs it. Each command
// makes one TIniFile for its whole run; it holds no open file, so it is closed
// whichever way the command ends.
//
// Rules that keep every command on the favourite the user picked:
// - names match without regard to letter case and the first line wins, so the
//   list shows each name once, as the first line spells it; a later line whose
//   name differs only in letter case stays in the file, unlisted, until the
//   first one is deleted;
// - a line without a name (no "=", or nothing before it) is not listed;
// - a value with fewer than two elements has no position, like an empty one.
//
// No window here: the favourites window and the save-favourite window call these.
#pragma once

#include "core/ini_file.h"
#include "core/text_helpers.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr char FavoritesSection[] = "favorites";

// A favourite's stored value, cut into its two coordinate texts.
struct FavoriteValue {
    std::string value;         // as read, "" when the name is not in the file
    bool hasPosition = false;  // at least two elements
    std::string lonText;       // element 0 ("" without a position)
    std::string latText;       // element 1 ("" without a position)

    // PhotoBaseName(latitude text, longitude text); "" without a position or
    // when the texts can have no photo.
    std::string PhotoBase() const;
};

// Cuts a stored value at every ";"; elements after the second are ignored.
FavoriteValue DecodeFavoriteValue(const std::string& value);
// The value of the favourite as the list shows its name.
FavoriteValue DecodeFavorite(const TIniFile& ini, const std::string& name);

// The names the favourites list shows, in file order: each name once (its
// first line, in the letter case of that line), no empty name. None when the
// section is missing or holds only comments: the list is then left as it is.
// A delete that was killed part way is finished first
// (FinishInterruptedPhotoErase), so that the list and the photos agree.
std::optional<StringArray> FavoriteNames(const TIniFile& ini);

// Deletes erase a favourite's photos after its key has left the settings file,
// having first noted the photos in a hidden file of the photo folder. When a
// delete was killed part way, this erases the noted photos that no listed
// favourite of ini shows any more (the key went before the kill) and keeps the
// others (it did not), then forgets the note. The leftovers of a note killed
// while it was written go too. Nothing to do costs a look through the photo
// folder's names and one failed open. Failed erases are passed over: the
// photo stays, as after a reported one.
void FinishInterruptedPhotoErase(const TIniFile& ini);

// True when a favourite in `names` (first to last) with a position has exactly
// this photo base name (letter case counts). An empty base is never in use.
bool PhotoInUse(const TIniFile& ini, const StringArray& names, const std::string& base);

// Erases the photo files of a base name; raises EInOutError as DeletePhotoFiles.
void DeletePhoto(const std::string& base);

// The single delete: removes the key of names[index], the entry from names,
// then lists the file anew into names (when it still has favourites), and
// erases the favourite's photo unless a listed favourite still uses it.
// An error (settings rewrite, photo erase) ends it where it stands; names
// then shows what was done up to that point. Its cost grows with the size of
// the file, once.
void RemoveFavorite(TIniFile& ini, StringArray& names, std::size_t index);

// Delete all: for each listed name in order, the photo of every line of that
// name is erased, without asking whether another target uses it, and the line
// removed; then the list is cleared. The lines all go in one rewrite of the
// file, before the photos. A failed photo erase ends it with names unchanged
// and the file as if each favourite had gone after its photos: the
// favourites before the one whose photo failed are gone, that one and the
// ones after it are written back.
void RemoveAllFavorites(TIniFile& ini, StringArray& names);

// Erases the photo files of the named favourite (the favourite stays). False,
// doing nothing, when it has no position.
bool DeleteFavoritePhoto(const TIniFile& ini, const std::string& name);

// Which naming rule a new favourite's name breaks. The name is taken trimmed.
enum class FavoriteNameFault {
    None,
    Empty,                // nothing left after trimming
    HasEquals,            // "=" would cut the name
    HasLineBreak,         // a line break would cut the line
    StartsWithSemicolon,  // the line would be a comment
    StartsWithBracket,    // the settings file cannot hold it (it could read as a section line)
    Taken,                // another name is the same but for letter case
};

// Checks Trim(name) against the rules, then against every name of the file's
// section, listed or not (first form), or every name in `taken` (second form),
// letter case ignored.
FavoriteNameFault FavoriteNameProblem(const std::string& name, const TIniFile& ini);
FavoriteNameFault FavoriteNameProblem(const std::string& name, const StringArray& taken);

// A favourite to add: its name and its two coordinate texts.
struct NewFavorite {
    std::string name;
    std::string lonText;
    std::string latText;
};

// What became of one entry: added, or why not.
struct AddOutcome {
    bool added = false;
    FavoriteNameFault nameFault = FavoriteNameFault::None;
    bool badTexts = false;  // a coordinate text empty, or holding ";" or a line break
};

// Adds favourites to the settings file named fileName in one rewrite, each as
// Trim(name)=Trim(longitude);Trim(latitude) at the end of the section, in
// order. An entry whose name breaks a rule (against the file and the entries
// added before it), or whose trimmed texts are empty or hold ";" or a line
// break, is left out; the outcome of each entry is returned in order. Nothing is written when nothing
// is added. Raises EIniFileError when the file cannot be read or rewritten,
// leaving it as it was; ESettingsFileTooLarge, writing nothing, when with the
// new favourites the file would be too large to read back. The file is read
// and written under its lock (TIniFile::Locked), so that the names are
// checked against what another copy of the program added meanwhile.
std::vector<AddOutcome> AddFavorites(const std::string& fileName, const std::vector<NewFavorite>& entries);
