#include "core/ini_file.h"

#include "platform/file_write_lock.h"
#include "platform/program_folder.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const char kLineEnd[] = "\r\n";
const char kUtf8Bom[] = "\xEF\xBB\xBF";

const char kSettingsFileWhat[] = "the settings file";

using platform::ErrorText;

// The pair of quotes around a value goes when the file is read.
std::string WithoutQuotes(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to the case of A to Z: the index holds them folded.
std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = LowerAscii(c);
    return folded;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A plain decimal integer with an optional sign that fits an int.
bool ParseInteger(const std::string& text, int& result)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return false;
    }
    result = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

[[noreturn]] void ReadFailed(const std::string& path, const std::string& why)
{
    throw EIniFileError("Cannot read the settings file \"" + path + "\": " + why);
}

// Reads the whole file. When it exists and keep is given, its descriptor is
// left open in *keep and *seen is what fstat said of it before the read.
std::string ReadWholeFile(const std::string& path, bool& exists, int* keep = nullptr, struct stat* seen = nullptr)
{
    exists = false;
    // Non-blocking, so that a pipe under the file's name cannot hang the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        ReadFailed(path, ErrorText(errno));
    }
    exists = true;
    // Only a plain file of a sane size is read: a pipe would never end, a
    // device such as /dev/zero never stops giving bytes.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ReadFailed(path, ErrorText(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        ReadFailed(path, S_ISDIR(st.st_mode) ? ErrorText(EISDIR) : "not a regular file");
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxSettingsFileBytes / (1024 * 1024)) + " MiB";
    if (static_cast<unsigned long long>(st.st_size) > kMaxSettingsFileBytes) {
        ::close(fd);
        ReadFailed(path, tooLarge);
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ReadFailed(path, ErrorText(error));
        }
        if (n == 0)
            break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxSettingsFileBytes) {
            ::close(fd);
            ReadFailed(path, tooLarge);  // grew while being read
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (keep != nullptr) {
        *keep = fd;
        *seen = st;
    } else {
        ::close(fd);
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The text in memory

IniDocument::IniDocument(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end with CR LF, LF or CR alone.
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next = end;
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n')
                ++next;
        }
        std::string raw = text.substr(pos, end - pos);
        std::string ending = text.substr(end, next - end);
        // A byte order mark from a Windows editor would hide the first section line.
        const bool bom = pos == 0 && raw.compare(0, sizeof kUtf8Bom - 1, kUtf8Bom) == 0;
        pos = next;

        const std::string line = Trim(bom ? raw.substr(sizeof kUtf8Bom - 1) : raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            Section section;
            section.name = line.substr(1, line.size() - 2);
            section.header.text = std::move(raw);
            section.header.end = std::move(ending);
            sections_.push_back(std::move(section));
        } else if (sections_.empty()) {
            head_ += raw;
            head_ += ending;
        } else {
            sections_.back().lines.push_back(ReadLine(std::move(raw), std::move(ending)));
        }
    }
    for (Section& section : sections_)
        IndexKeys(section);
    IndexSections();
}

namespace {

// FNV-1a over the name folded to lower case.
std::uint64_t NameHash(const std::string& name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(LowerAscii(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

}  // namespace

std::size_t IniDocument::SlotOf(const Section& section, const std::string& key)
{
    const std::size_t mask = section.keyTable.size() - 1;
    for (std::size_t slot = NameHash(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = section.keyTable[slot];
        if (entry == 0 || SameName(section.lines[entry - 1].key, key))
            return slot;
    }
}

void IniDocument::IndexKeys(Section& section)
{
    std::size_t keys = 0;
    for (const Line& line : section.lines)
        keys += line.kind == LineKind::Key && !line.key.empty();
    std::size_t size = 16;
    while (size < 2 * keys + 2)
        size *= 2;
    section.keyTable.assign(size, 0);
    section.keyCount = 0;
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
        Line& line = section.lines[i];
        line.first = false;
        if (line.kind != LineKind::Key || line.key.empty())
            continue;
        std::uint32_t& entry = section.keyTable[SlotOf(section, line.key)];
        if (entry == 0) {  // the first line of a name wins
            entry = static_cast<std::uint32_t>(i + 1);
            line.first = true;
            ++section.keyCount;
        }
    }
}

void IniDocument::IndexSections()
{
    sectionIndex_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        sectionIndex_.try_emplace(Folded(sections_[i].name), i);
}

IniDocument::Line IniDocument::ReadLine(std::string text, std::string end)
{
    Line line;
    line.text = std::move(text);
    line.end = std::move(end);
    // Trimmed in place, by bounds: files of many lines are read without copies.
    const std::string& t = line.text;
    auto blank = [&](std::size_t i) { return static_cast<unsigned char>(t[i]) <= 32; };
    auto trimmed = [&](std::size_t from, std::size_t to) {
        while (from < to && blank(from))
            ++from;
        while (to > from && blank(to - 1))
            --to;
        return std::make_pair(from, to);
    };
    const auto [from, to] = trimmed(0, t.size());
    if (from == to) {
        line.kind = LineKind::Blank;
    } else if (t[from] == ';') {
        line.kind = LineKind::Comment;
    } else {
        const std::size_t eq = t.find('=', from);
        if (eq == std::string::npos || eq >= to) {
            line.kind = LineKind::Bare;
        } else {
            line.kind = LineKind::Key;
            const auto [keyFrom, keyTo] = trimmed(from, eq);
            line.key.assign(t, keyFrom, keyTo - keyFrom);
            const auto [valueFrom, valueTo] = trimmed(eq + 1, to);
            line.value = WithoutQuotes(t.substr(valueFrom, valueTo - valueFrom));
        }
    }
    return line;
}

std::string IniDocument::Text() const
{
    std::string out = head_;
    for (const Section& section : sections_) {
        out += section.header.text;
        out += section.header.end;
        for (const Line& line : section.lines) {
            out += line.text;
            out += line.end;
        }
    }
    return out;
}

std::size_t IniDocument::Size() const
{
    std::size_t size = head_.size();
    for (const Section& section : sections_) {
        size += section.header.text.size() + section.header.end.size();
        for (const Line& line : section.lines)
            size += line.text.size() + line.end.size();
    }
    return size;
}

IniDocument::Section* IniDocument::FindSection(const std::string& name)
{
    const auto it = sectionIndex_.find(Folded(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Section* IniDocument::FindSection(const std::string& name) const
{
    return const_cast<IniDocument*>(this)->FindSection(name);
}

const IniDocument::Line* IniDocument::FindLine(const Section& section, const std::string& key)
{
    if (key.empty() || section.keyTable.empty())
        return nullptr;
    const std::uint32_t entry = section.keyTable[SlotOf(section, key)];
    return entry == 0 ? nullptr : &section.lines[entry - 1];
}

const std::string* IniDocument::Find(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    const Line* line = s == nullptr ? nullptr : FindLine(*s, key);
    return line == nullptr ? nullptr : &line->value;
}

std::string IniDocument::StoredValue(const std::string& value)
{
    const bool blankAtEnd = !value.empty() && (static_cast<unsigned char>(value.front()) <= 32 ||
                                               static_cast<unsigned char>(value.back()) <= 32);
    if (blankAtEnd || WithoutQuotes(value).size() != value.size())
        return '"' + value + '"';
    return value;
}

std::string IniDocument::KeyNameFault(const std::string& key)
{
    if (key.empty())
        return {};
    if (key.find('=') != std::string::npos)
        return "a key name cannot hold \"=\"";
    if (key.front() == '[')
        return "a key name cannot begin with \"[\"";
    if (key.front() == ';')
        return "a key name cannot begin with \";\"";
    if (static_cast<unsigned char>(key.front()) <= 32 || static_cast<unsigned char>(key.back()) <= 32)
        return "a key name cannot begin or end with a blank";
    return {};
}

bool IniDocument::Set(const std::string& section, const std::string& key, const std::string& value)
{
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        throw EIniFileError("Cannot write \"" + key + "\" to the settings file: a line break cannot be stored");
    if (section.empty() || key.empty())
        return false;
    const std::string fault = KeyNameFault(key);
    if (!fault.empty())
        throw EIniFileError("Cannot write \"" + key + "\" to the settings file: " + fault);

    Section* s = FindSection(section);
    if (s != nullptr) {
        if (Line* line = const_cast<Line*>(FindLine(*s, key))) {
            // Only this line changes: the stored spelling of the key, the line end.
            line->text = line->key + '=' + StoredValue(value);
            line->value = value;
            return true;
        }
    } else {
        // A new section after one empty line, the text before it ended first.
        Line* last = nullptr;
        if (!sections_.empty())
            last = sections_.back().lines.empty() ? &sections_.back().header : &sections_.back().lines.back();
        if (last != nullptr) {
            if (last->end.empty())
                last->end = kLineEnd;
            if (last->kind != LineKind::Blank || &sections_.back().header == last)
                sections_.back().lines.push_back(ReadLine(std::string(), kLineEnd));
        } else if (!head_.empty()) {
            if (head_.back() != '\r' && head_.back() != '\n')
                head_ += kLineEnd;
            head_ += kLineEnd;
        }
        Section added;
        added.name = section;
        added.header.text = '[' + section + ']';
        added.header.end = kLineEnd;
        sections_.push_back(std::move(added));
        sectionIndex_.try_emplace(Folded(section), sections_.size() - 1);
        s = &sections_.back();
    }

    // A new key goes after the last line of its section that is not empty.
    auto at = s->lines.end();
    while (at != s->lines.begin() && std::prev(at)->kind == LineKind::Blank)
        --at;
    Line& before = at == s->lines.begin() ? s->header : *std::prev(at);
    if (before.end.empty())
        before.end = kLineEnd;
    // Only empty lines follow the new one, so no indexed line moves.
    const auto place = static_cast<std::size_t>(at - s->lines.begin());
    s->lines.insert(at, ReadLine(key + '=' + StoredValue(value), kLineEnd));
    if (2 * (s->keyCount + 1) + 2 > s->keyTable.size()) {
        IndexKeys(*s);
    } else {
        s->keyTable[SlotOf(*s, key)] = static_cast<std::uint32_t>(place + 1);
        s->lines[place].first = true;
        ++s->keyCount;
    }
    return true;
}

bool IniDocument::HasKeyLines(const Section& section)
{
    for (const Line& line : section.lines)
        if (line.kind == LineKind::Key || line.kind == LineKind::Bare)
            return true;
    return false;
}

bool IniDocument::DropIfEmpty(Section& section)
{
    if (HasKeyLines(section))
        return false;
    sections_.erase(sections_.begin() + (&section - sections_.data()));
    IndexSections();
    return true;
}

bool IniDocument::Delete(const std::string& section, const std::string& key)
{
    Section* s = FindSection(section);
    const Line* line = s == nullptr ? nullptr : FindLine(*s, key);
    if (line == nullptr)
        return false;
    s->lines.erase(s->lines.begin() + (line - s->lines.data()));
    if (!DropIfEmpty(*s))
        IndexKeys(*s);  // the lines after it moved, and a later line of the name may now be the first
    return true;
}

std::size_t IniDocument::DeleteAll(const std::string& section, const StringArray& keys)
{
    Section* s = FindSection(section);
    if (s == nullptr)
        return 0;
    std::unordered_set<std::string> gone;
    for (const std::string& key : keys)
        if (!key.empty())
            gone.insert(Folded(key));
    const std::size_t before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& line) {
        return line.kind == LineKind::Key && !line.key.empty() && gone.count(Folded(line.key)) != 0;
    });
    const std::size_t removed = before - s->lines.size();
    if (removed != 0 && !DropIfEmpty(*s))
        IndexKeys(*s);
    return removed;
}

bool IniDocument::SectionExists(const std::string& section) const
{
    const Section* s = FindSection(section);
    return s != nullptr && HasKeyLines(*s);
}

void IniDocument::ReadSection(const std::string& section, StringArray& keys) const
{
    keys.clear();
    const Section* s = FindSection(section);
    if (s == nullptr)
        return;
    for (const Line& line : s->lines)
        if (line.kind == LineKind::Key || line.kind == LineKind::Bare)
            keys.push_back(line.key);
}

void IniDocument::ReadFirstKeys(const std::string& section, StringArray& keys) const
{
    keys.clear();
    const Section* s = FindSection(section);
    if (s == nullptr)
        return;
    for (const Line& line : s->lines)
        if (line.first)
            keys.push_back(line.key);
}

void IniDocument::ReadSectionValues(const std::string& section, std::vector<KeyValue>& lines) const
{
    lines.clear();
    const Section* s = FindSection(section);
    if (s == nullptr)
        return;
    for (const Line& line : s->lines)
        if (line.kind == LineKind::Key)
            lines.push_back({line.key, line.value});
}

// ---------------------------------------------------------------------------
// The file

// Whether the file changed since this object read or wrote it.
//
// Every copy of the program writes the file by renaming a new file over it,
// under the lock, so each write of another copy puts a file with another
// inode in its place. The object holds the file it last read or wrote open:
// while it does, that inode number cannot be given to another file, so a file
// under the name with the same device and inode is that same file, whatever
// happened in between (no reuse after a rename). Its size, modification and
// change times (to the nanosecond) then tell an edit in place by anything
// else (an editor, a restore); ctime cannot be set back by hand. An edit in
// place of the same size within one tick of the file system's clock would go
// unseen; no copy of the program makes one.
//
// The name is followed through links, as the read and the write follow it: a
// file replaced by a link, or a link led elsewhere, is another inode. An
// object holds nothing, and its next write reads the file, when the file was
// missing at its read, when it was made on a document without reading, and
// when it could not open the file again after its own write. After its own
// write, still under the lock, it opens the new file, so that its own write
// does not count as a change.

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    Reread();
}

TIniFile::TIniFile(std::string fileName, IniDocument document)
    : fileName_(std::move(fileName)), document_(std::move(document))
{
}

TIniFile::SeenFile::SeenFile(int fd, const struct stat& st) : fd_(fd), stamp_(StampOf(st)) {}

TIniFile::SeenFile::SeenFile(SeenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), stamp_(other.stamp_) {}

TIniFile::SeenFile& TIniFile::SeenFile::operator=(SeenFile&& other) noexcept
{
    std::swap(fd_, other.fd_);  // the file held before goes with other
    std::swap(stamp_, other.stamp_);
    return *this;
}

TIniFile::SeenFile::~SeenFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TIniFile::SeenFile::Stamp TIniFile::SeenFile::StampOf(const struct stat& st)
{
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified[0] = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.modified[1] = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.changed[0] = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changed[1] = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

bool TIniFile::SeenFile::Is(const struct stat& st) const { return fd_ >= 0 && StampOf(st) == stamp_; }

void TIniFile::Reread()
{
    seen_ = {};
    bool exists = false;
    int fd = -1;
    struct stat st {};
    const std::string text = ReadWholeFile(platform::ToLinuxPath(fileName_), exists, &fd, &st);
    SeenFile read = fd >= 0 ? SeenFile(fd, st) : SeenFile();
    document_ = exists ? IniDocument(text) : IniDocument();
    seen_ = std::move(read);
}

bool TIniFile::Unchanged() const
{
    struct stat st {};
    return ::stat(platform::ToLinuxPath(fileName_).c_str(), &st) == 0 && seen_.Is(st);
}

void TIniFile::SeeWritten()
{
    seen_ = {};
    const int fd = ::open(platform::ToLinuxPath(fileName_).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;  // a file this process may not read: the next write tries and reports
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    seen_ = SeenFile(fd, st);
}

void TIniFile::Store(IniDocument changed)
{
    // Every write of the file comes here: none may leave a file that the
    // next start would refuse to read.
    const std::string text = changed.Text();
    if (text.size() > kMaxSettingsFileBytes)
        throw ESettingsFileTooLarge("Cannot write the settings file \"" + platform::ToLinuxPath(fileName_) +
                                    "\": it would grow beyond " + std::to_string(kMaxSettingsFileBytes / (1024 * 1024)) +
                                    " MiB, more than can be read back");
    platform::ReplaceFileAtomically(platform::ToLinuxPath(fileName_), text, kSettingsFileWhat);
    document_ = std::move(changed);
    SeeWritten();
}

void TIniFile::Locked(const std::function<void()>& work)
{
    if (locked_) {
        work();
        return;
    }
    const platform::FileWriteLock lock(platform::ToLinuxPath(fileName_), kSettingsLockWaitMs, kSettingsFileWhat);
    if (!Unchanged())
        Reread();
    locked_ = true;
    struct Unmark {
        bool& flag;
        ~Unmark() { flag = false; }
    } unmark{locked_};
    work();
}

void TIniFile::Update(const std::function<bool(IniDocument& document)>& edit)
{
    Locked([&] {
        IniDocument changed = document_;
        if (edit(changed))
            Store(std::move(changed));
    });
}

void TIniFile::StoreDocument(IniDocument changed)
{
    if (!locked_)
        throw std::logic_error("the settings file is rewritten whole only under its lock");
    Store(std::move(changed));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const std::string* value = document_.Find(section, key);
    return value ? *value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    int result = 0;
    return ParseInteger(ReadString(section, key, std::string()), result) ? result : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    const std::string value = ReadString(section, key, std::string());
    return value.empty() ? defaultValue : value.front() == '1';
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const
{
    const std::string value = ReadString(section, key, std::string());
    if (value.empty())
        return defaultValue;
    try {
        return ParseFloat(FixDecimalSeparator(value));
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A name or value the file cannot hold is refused before the lock is
    // taken, and an empty name writes nothing.
    if (!IniDocument().Set(section, key, value))
        return;
    Update([&](IniDocument& document) { return document.Set(section, key, value); });
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

void TIniFile::WriteStrings(const std::vector<Value>& values)
{
    if (values.empty())
        return;
    // A value the file cannot hold raises inside the edit: nothing is written.
    Update([&](IniDocument& document) {
        bool any = false;
        for (const Value& v : values)
            any = document.Set(v.section, v.key, v.value) || any;
        return any;
    });
}

bool TIniFile::SectionExists(const std::string& section) const { return document_.SectionExists(section); }

void TIniFile::ReadSection(const std::string& section, StringArray& keys) const { document_.ReadSection(section, keys); }

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    Update([&](IniDocument& document) { return document.Delete(section, key); });
}

void TIniFile::DeleteKeys(const std::string& section, const StringArray& keys)
{
    Update([&](IniDocument& document) { return document.DeleteAll(section, keys) != 0; });
}

void TIniFile::ReadSectionValues(const std::string& section, std::vector<IniDocument::KeyValue>& lines) const
{
    document_.ReadSectionValues(section, lines);
}

