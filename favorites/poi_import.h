// "POI > favorites": points of interest from plain text files become favourites.
//
// Each line of a point file is: longitude, latitude, description. Blank lines and
// lines whose first non-blank character is ";" are passed over without being
// counted. Every other line either becomes a favourite named after its
// description, or is skipped and counted under the first reason it fails:
//   - fewer than three comma-separated fields;
//   - a coordinate that is not a number (the same tests START makes on the target
//     fields: IsFloat on the trimmed text, then ParseFloat), or both exactly 0;
//   - latitude outside -90..90 or longitude outside -180..180;
//   - a description that breaks the naming rules of favourites
//     (FavoriteNameProblem in favorites/favorites_store.h);
//   - a name already taken by a favourite or an earlier line, in any letter case.
// The description is everything after the second comma, so it may hold commas.
// The favourite's line is name=longitude text;latitude text, the two texts as
// the file gives them, trimmed: the settings file's own format.
//
// Point files are outside input: a file larger than kMaxPoiFileBytes is not read
// at all, and a line longer than kMaxPoiLineBytes counts as unreadable.
#pragma once

#include "favorites/favorites_store.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxPoiFileBytes = 16u * 1024 * 1024;
inline constexpr std::size_t kMaxPoiLineBytes = 4096;

enum class PoiLineKind {
    Blank,
    Comment,
    Point,
    TooLong,
    MissingFields,
    NotANumber,
    ZeroPosition,
    OutOfRange,
};

// One line of a point file, read on its own; its name is checked when it is added.
struct PoiLine {
    PoiLineKind kind = PoiLineKind::Blank;
    std::string longitude;  // Point: the trimmed longitude text
    std::string latitude;   // Point: the trimmed latitude text
    std::string name;       // Point: the trimmed description, not yet checked as a name
};

// Reads one line (without its line end; a trailing CR is ignored).
PoiLine ReadPoiLine(const std::string& line);

struct PoiImportResult {
    int imported = 0;
    // Lines skipped, by reason.
    int tooLong = 0;
    int missingFields = 0;
    int notANumber = 0;
    int zeroPosition = 0;
    int outOfRange = 0;
    int badName = 0;
    int nameTaken = 0;
    // Files that could not be read at all (missing, unreadable, too large, not a
    // plain file), by the path given.
    std::vector<std::string> unreadableFiles;
    // Nothing imported: with the accepted points the settings file would have
    // grown beyond what can be read back (kMaxSettingsFileBytes), and then
    // every favourite would be lost from view. The file stays as it was.
    bool outgrown = false;
    int refused = 0;  // the points that would have been imported

    int Skipped() const
    {
        return tooLong + missingFields + notANumber + zeroPosition + outOfRange + badName + nameTaken;
    }
};

// A point file's text as UTF-8, the form names take in the settings file:
// - after a UTF-16 byte order mark (little or big endian): decoded;
// - otherwise, a UTF-8 byte order mark dropped, valid UTF-8 as it stands,
//   and any other text read as Windows-1252 (what Windows editors save by
//   default), so that "Citt\xE0" becomes "Città".
std::string PoiTextAsUtf8(const std::string& text);

// Reads the lines of one file's text (PoiTextAsUtf8; LF, CR LF or CR line
// ends): each point line is appended to points, every other line that is not
// blank or a comment is counted in result.
void ReadPoiText(const std::string& text, std::vector<NewFavorite>& points, PoiImportResult& result);

// Imports the files (Linux paths) into the section "favorites" of the settings
// file: every accepted point of every file in one rewrite, nothing written when
// none is accepted. An import that would make the file too large to read back
// is refused whole, before anything is written (result.outgrown). Any other
// failure to read or rewrite the settings file raises EIniFileError and leaves
// the file as it was.
PoiImportResult ImportPoiFiles(const std::vector<std::string>& paths, const std::string& settingsFileName);

// What the import did, for the user, in English or Italian: the points
// imported, the lines skipped with a line per reason that occurred, and the
// files that could not be read; or that nothing was imported because the
// favourites would outgrow the settings file.
std::string PoiImportReport(const PoiImportResult& result, bool english);
