// The settings file: an ini text read whole when the object is made, and
// rewritten whole at every write.
//
// Reading rules, so that files written by earlier runs read back the same:
// - a line "[name]" opens a section; the lines after it up to the next section
//   line are its lines; lines before the first section are not read;
// - every line is stripped of blanks (codes 32 and below) at both ends; empty
//   lines are skipped; a line beginning with ";" is a comment, kept where it
//   stands and never read, listed or deleted as a key;
// - a key line is cut at its first "=", key and value stripped again; a line
//   without "=" is listed as a key with an empty name that no lookup finds;
// - section and key names match without regard to the case of A to Z, and the
//   first match wins;
// - a value of two or more characters that begins and ends with the same quote
//   (" or ') is taken without that pair.
// Writing: the file is edited, not rebuilt. The line of the key written is the
// only line that changes ("key=value", the key spelt as it was, the line end
// kept); every other line, comments, quotes, blanks, odd lines and line ends,
// stays byte for byte, so every key that was not written reads back as before.
// A new key goes after the last line of its section, a new section to the end
// of the file after one empty line; new lines end with CR LF. A value that
// would not read back as itself bare (blanks at either end, or a pair of
// quotes around it) is written inside double quotes, which the reading rules
// take off again. A key name that could not read back as itself is refused.
// The new text goes to a temporary file in the same folder, is flushed to disk
// and then renamed over the old file, so the file on disk is always either the
// old one or the new one, whole. A failed write raises EIniFileError and
// leaves the object as it was.
//
// Where the user set the file up, it stays: a settings file that is a link
// (into a synced folder, say) is written through, the file it leads to is
// replaced and the link stays; a file the user may not write is not written
// (the write fails as on a full disk). No write makes a file larger than the
// reader takes (kMaxSettingsFileBytes).
//
// Two copies of the program may share the file (one per display). Every write
// takes one lock that both copies take (TIniFile::Locked) and, under it, reads
// the file again when it has changed since this object read or wrote it, so
// that neither copy throws away what the other wrote in between.
//
// File names use the program's "\" separators; they become Linux paths here.
#pragma once

#include "core/text_helpers.h"
#include "platform/file_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct stat;

// The largest settings file read: far above any real one (100,000 favourites
// of about 50 bytes a line make 5 MB, a 16 MiB point file imported whole
// about 17 MB), while a file of that size still reads in a few seconds
// (a 137 MB one took 13 s and 1 GB). A larger file, or anything that is not a
// plain file, is an unreadable settings file.
inline constexpr std::size_t kMaxSettingsFileBytes = 64u * 1024 * 1024;

// A settings file that could not be read or written, or a name it cannot hold.
// The same error as that of the file writer and its lock, which the settings
// file's writes go through.
using EIniFileError = platform::EFileError;

// A write refused, before anything was written, because the new text would be
// larger than the reader takes: the next start would find no settings at all.
class ESettingsFileTooLarge : public EIniFileError {
public:
    using platform::EFileError::EFileError;
};

// How long a write waits for the other copy of the program to finish its own
// write before it gives up with EIniFileError. A write holds the lock for the
// time of at most one read and one rewrite of the file (its flush to disk
// included): well under a second at 200,000 favourites. The largest import (a
// 16 MiB point file into a 40 MiB file) holds it for 7 to 9 s on a test
// machine, longer than this wait: a write of the other copy meanwhile fails
// and says so, and can be made again. A longer wait would freeze the other
// copy's window for as long.
inline constexpr int kSettingsLockWaitMs = 5000;

// The text of an ini file in memory, read and edited by the rules above
// without touching the disk. Text() gives back the text read, byte for byte,
// until an edit changes a line.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const std::string& text);

    std::string Text() const;
    // The length of Text(), without building it.
    std::size_t Size() const;

    // The value of the first key of that name in the first section of that
    // name, or null.
    const std::string* Find(const std::string& section, const std::string& key) const;
    // Sets the value, adding the key (and its section) when absent. Returns
    // false, changing nothing, for an empty section or key name. Raises
    // EIniFileError for a name or value that the file cannot hold so that it
    // reads back as itself.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes the line of the first key of that name; a section left with
    // nothing but comments and empty lines goes whole. Returns false when
    // nothing was found.
    bool Delete(const std::string& section, const std::string& key);
    // Removes every line of the section whose key is one of the names (letter
    // case ignored), in one pass; a section left with nothing but comments and
    // empty lines goes whole. Returns how many lines went.
    std::size_t DeleteAll(const std::string& section, const StringArray& keys);

    bool SectionExists(const std::string& section) const;
    void ReadSection(const std::string& section, StringArray& keys) const;
    // The names lookups reach: the first line of each name (no empty name),
    // in file order.
    void ReadFirstKeys(const std::string& section, StringArray& keys) const;
    // Every key line of the section in file order, with its value as read
    // (later lines of a name too, which lookups never reach).
    struct KeyValue {
        std::string key;
        std::string value;
    };
    void ReadSectionValues(const std::string& section, std::vector<KeyValue>& lines) const;

    // The text that Set writes on the key's line for this value: bare, or in
    // double quotes when bare it would read back as something else.
    static std::string StoredValue(const std::string& value);
    // Why a key name cannot be written, or "" when it can.
    static std::string KeyNameFault(const std::string& key);

private:
    enum class LineKind { Blank, Comment, Key, Bare };
    struct Line {
        std::string text;  // as in the file, without its line end
        std::string end;   // "\r\n", "\n", "\r" or "" (the file's last line)
        LineKind kind = LineKind::Blank;
        std::string key;    // Key: the name
        std::string value;  // Key: the value as read
        bool first = false; // Key: the first line of its name (the one lookups find)
    };
    // Lookups go through indexes of the names folded to lower case (A to Z),
    // each holding the place of the first line or section of that name, so
    // that a lookup or a write costs the same however long the file is.
    using NameIndex = std::unordered_map<std::string, std::size_t>;
    // A section's keys: an open-addressing table (keyTable) of line places (plus one; 0
    // is a free slot) hashed by the folded name, at most half full.
    struct Section {
        std::string name;
        Line header;
        std::vector<Line> lines;
        std::vector<std::uint32_t> keyTable;
        std::size_t keyCount = 0;
    };

    static Line ReadLine(std::string text, std::string end);
    static void IndexKeys(Section& section);
    // The slot of the first line of that name, or of the free slot where it goes.
    static std::size_t SlotOf(const Section& section, const std::string& key);
    void IndexSections();
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    static const Line* FindLine(const Section& section, const std::string& key);
    static bool HasKeyLines(const Section& section);
    // Drops a section left without key lines; true when it went.
    bool DropIfEmpty(Section& section);

    std::string head_;  // everything before the first section line, as it was
    std::vector<Section> sections_;
    NameIndex sectionIndex_;  // folded section name -> index of its first section
};

class TIniFile {
public:
    // Reads the file when it exists; raises EIniFileError when it exists but
    // cannot be read: an error, or not a plain file (a folder, a pipe, a
    // device), or larger than kMaxSettingsFileBytes. Never waits on a pipe.
    explicit TIniFile(std::string fileName);
    // An object on a text already in memory, not read from the file (an
    // empty one, say, for an object whose first use is Locked, which reads
    // the file anyway). Its first write reads the file all the same.
    TIniFile(std::string fileName, IniDocument document);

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

    // Each write takes the lock (Locked), reads the file again when it has
    // changed, sets the value and rewrites the file, so that a value another
    // copy of the program wrote meanwhile stays. An empty section or key
    // name writes nothing. Refused with EIniFileError, writing nothing: a line
    // break in a name or the value (it would cut the line in two and change
    // other keys), and a key name holding "=", beginning with "[" or ";", or
    // with blanks at either end (it would read back as another key, a section
    // or a comment).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" or "0"
    void WriteFloat(const std::string& section, const std::string& key, double value);  // FloatToStr

    // Values that belong together (a position's latitude and longitude),
    // written with one rewrite of the file: either all of them reach it or,
    // when the write fails, none does and the object stays as it was. Each is
    // checked as WriteString checks it; one with an empty section or key name
    // is left out.
    struct Value {
        std::string section;
        std::string key;
        std::string value;
    };
    void WriteStrings(const std::vector<Value>& values);

    // True when the section is there with at least one line that is not a comment.
    bool SectionExists(const std::string& section) const;
    // Clears keys, then adds the section's key names (comments left out) in file order.
    void ReadSection(const std::string& section, StringArray& keys) const;
    // Removes the first key of that name; a section left with nothing but
    // comments goes with it. Rewrites the file, unless nothing was found.
    void DeleteKey(const std::string& section, const std::string& key);
    // Removes every line of each of the names (IniDocument::DeleteAll) with one
    // rewrite of the file, unless nothing was found.
    void DeleteKeys(const std::string& section, const StringArray& keys);
    void ReadSectionValues(const std::string& section, std::vector<IniDocument::KeyValue>& lines) const;
    void ReadFirstKeys(const std::string& section, StringArray& keys) const { document_.ReadFirstKeys(section, keys); }
    // The text in memory, as read or last written.
    const IniDocument& Document() const { return document_; }

    // Runs work with the file locked against the writes of every other
    // process that uses this file, first reading it again unless it is still
    // the file this object last read or wrote (see Unchanged): between
    // reading Document() and rewriting it nobody else writes. Writes made inside
    // (Write*, Delete*, Update, StoreDocument) take no further lock and read
    // nothing again. Waits at most kSettingsLockWaitMs for another writer,
    // then raises EIniFileError; a file that cannot be read raises as the
    // constructor does. Nested calls just run work.
    void Locked(const std::function<void()>& work);
    // A read-modify-write: under the lock, edit gets the file as it is now and
    // changes it; the file is rewritten when edit returns true.
    void Update(const std::function<bool(IniDocument& document)>& edit);
    // Rewrites the file with an edited copy of Document(), at once; only
    // inside Locked, so that nothing written meanwhile by another process is
    // lost (raises std::logic_error elsewhere). A failed write raises
    // EIniFileError and leaves the object as it was.
    void StoreDocument(IniDocument changed);

private:
    void Store(IniDocument changed);
    void Reread();
    // True when the file is still the one this object last read or wrote.
    bool Unchanged() const;
    // Holds the file just written, under the lock, as the one last seen.
    void SeeWritten();

    // The file this object last read or wrote, held open, and what fstat said
    // of it then; none (the next write reads the file) when made empty.
    class SeenFile {
    public:
        SeenFile() = default;
        SeenFile(int fd, const struct stat& st);  // takes fd over
        SeenFile(SeenFile&& other) noexcept;
        SeenFile& operator=(SeenFile&& other) noexcept;
        ~SeenFile();
        // True when st, what stat says of the name now, is of this file as it was.
        bool Is(const struct stat& st) const;

    private:
        struct Stamp {
            std::uint64_t device = 0;
            std::uint64_t inode = 0;
            std::int64_t size = 0;
            std::int64_t modified[2] = {0, 0};  // seconds, nanoseconds
            std::int64_t changed[2] = {0, 0};
            bool operator==(const Stamp&) const = default;
        };
        static Stamp StampOf(const struct stat& st);

        int fd_ = -1;
        Stamp stamp_;
    };

    std::string fileName_;
    IniDocument document_;
    bool locked_ = false;
    SeenFile seen_;
};
