// The settings file: an ini text read whole when the object is made, and
// rewritten whole at every write.
//
// Reading rules, so that files written by earlier runs read back the same:
// - a line "[name]" opens a section; the lines after it up to the next section
//   line are its lines; lines before the first section are ignored (and are not
//   written back);
// - every line is stripped of blanks (codes 32 and below) at both ends; empty
//   lines are skipped; a line beginning with ";" is a comment, kept where it
//   stands and never read, listed or deleted as a key;
// - a key line is cut at its first "=", key and value stripped again; a line
//   without "=" is listed as a key with an empty name that no lookup finds;
// - section and key names match without regard to the case of A to Z, and the
//   first match wins;
// - a value of two or more characters that begins and ends with the same quote
//   (" or ') is taken without that pair, and so is written back without it.
// Writing: the whole file at once, each section as "[name]" and its lines
// ("key=value"), one empty line between sections, every line ended by CR LF; a
// new key goes to the end of its section, a new section to the end of the file.
// The new text goes to a temporary file in the same folder, is flushed to disk
// and then renamed over the old file, so the file on disk is always either the
// old one or the new one, whole. A failed write raises EIniFileError.
//
// File names use the program's "\" separators; they become Linux paths here.
#pragma once

#include "core/text_helpers.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A settings file that could not be read or written.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    // Reads the file when it exists; raises EIniFileError when it exists but
    // cannot be read.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The value as a decimal integer (optional sign); the default for an absent
    // key, an empty value or a text that is not an integer in range.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // True exactly when the value begins with "1"; the default for an absent
    // key or an empty value.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // The value through FixDecimalSeparator and ParseFloat, so that a number
    // written under either decimal separator reads back; the default for an
    // absent key or a text that is not a number.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;

    // Each write sets the value and rewrites the file. An empty section or key
    // name writes nothing. A name or value with a line break is refused with
    // EIniFileError: it would cut the line in two and change other keys.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" or "0"
    void WriteFloat(const std::string& section, const std::string& key, double value);  // FloatToStr
    // Sets several keys of one section and rewrites the file once, so a batch
    // (an import of many points) reaches the disk whole or not at all. Empty key
    // names are passed over; a line break in any name or value refuses the
    // whole batch with EIniFileError before anything changes.
    void WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& keyValues);

    // True when the section is there with at least one line that is not a comment.
    bool SectionExists(const std::string& section) const;
    // Clears keys, then adds the section's key names (comments left out) in file order.
    void ReadSection(const std::string& section, StringArray& keys) const;
    // Removes the first key of that name; a section left with nothing but
    // comments goes with it. Rewrites the file, unless nothing was found.
    void DeleteKey(const std::string& section, const std::string& key);

private:
    enum class LineKind { Key, Comment, Bare };
    struct Line {
        LineKind kind;
        std::string key;    // Key: the name
        std::string value;  // Key: the value; Comment and Bare: the whole line
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    void Parse(const std::string& text);
    void SetString(const std::string& section, const std::string& key, const std::string& value);
    std::string Render() const;
    void UpdateFile() const;
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    static const Line* FindKey(const Section& section, const std::string& key);
    static bool HasKeyLines(const Section& section);

    std::string fileName_;
    std::vector<Section> sections_;
};

namespace platform {

// Replaces the file at path (a Linux path) with contents: a temporary file in
// the same folder, written, flushed to disk, renamed over the old one. Raises
// EIniFileError on any failure, leaving the old file as it was and no
// temporary file behind.
void ReplaceFileAtomically(const std::string& path, const std::string& contents);

}  // namespace platform
