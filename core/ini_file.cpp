#include "core/ini_file.h"

#include "platform/program_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const char kLineEnd[] = "\r\n";
const char kUtf8Bom[] = "\xEF\xBB\xBF";

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The pair of quotes around a value goes when the file is read.
std::string WithoutQuotes(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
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

std::string ReadWholeFile(const std::string& path, bool& exists)
{
    exists = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw EIniFileError("Cannot read the settings file \"" + path + "\": " + ErrorText(errno));
    }
    exists = true;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw EIniFileError("Cannot read the settings file \"" + path + "\": " + ErrorText(error));
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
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
}

IniDocument::Line IniDocument::ReadLine(std::string text, std::string end)
{
    Line line;
    const std::string trimmed = Trim(text);
    line.text = std::move(text);
    line.end = std::move(end);
    if (trimmed.empty()) {
        line.kind = LineKind::Blank;
    } else if (trimmed.front() == ';') {
        line.kind = LineKind::Comment;
    } else {
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string::npos) {
            line.kind = LineKind::Bare;
        } else {
            line.kind = LineKind::Key;
            line.key = Trim(trimmed.substr(0, eq));
            line.value = WithoutQuotes(Trim(trimmed.substr(eq + 1)));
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

IniDocument::Section* IniDocument::FindSection(const std::string& name)
{
    for (Section& section : sections_)
        if (SameName(section.name, name))
            return &section;
    return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(const std::string& name) const
{
    return const_cast<IniDocument*>(this)->FindSection(name);
}

const std::string* IniDocument::Find(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    if (s == nullptr || key.empty())
        return nullptr;
    for (const Line& line : s->lines)
        if (line.kind == LineKind::Key && SameName(line.key, key))
            return &line.value;
    return nullptr;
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
        for (Line& line : s->lines) {
            if (line.kind == LineKind::Key && SameName(line.key, key)) {
                // Only this line changes: the stored spelling of the key, the line end.
                line.text = line.key + '=' + StoredValue(value);
                line.value = value;
                return true;
            }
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
        s = &sections_.back();
    }

    // A new key goes after the last line of its section that is not empty.
    auto at = s->lines.end();
    while (at != s->lines.begin() && std::prev(at)->kind == LineKind::Blank)
        --at;
    Line& before = at == s->lines.begin() ? s->header : *std::prev(at);
    if (before.end.empty())
        before.end = kLineEnd;
    s->lines.insert(at, ReadLine(key + '=' + StoredValue(value), kLineEnd));
    return true;
}

bool IniDocument::HasKeyLines(const Section& section)
{
    for (const Line& line : section.lines)
        if (line.kind == LineKind::Key || line.kind == LineKind::Bare)
            return true;
    return false;
}

bool IniDocument::Delete(const std::string& section, const std::string& key)
{
    Section* s = FindSection(section);
    if (s == nullptr || key.empty())
        return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->kind == LineKind::Key && SameName(it->key, key)) {
            s->lines.erase(it);
            if (!HasKeyLines(*s))
                sections_.erase(sections_.begin() + (s - sections_.data()));
            return true;
        }
    }
    return false;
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

// ---------------------------------------------------------------------------
// The file

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    bool exists = false;
    const std::string text = ReadWholeFile(platform::ToLinuxPath(fileName_), exists);
    if (exists)
        document_ = IniDocument(text);
}

void TIniFile::Store(IniDocument changed)
{
    platform::ReplaceFileAtomically(platform::ToLinuxPath(fileName_), changed.Text());
    document_ = std::move(changed);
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
    IniDocument changed = document_;
    if (changed.Set(section, key, value))
        Store(std::move(changed));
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
    IniDocument changed = document_;
    bool any = false;
    for (const Value& v : values)
        any = changed.Set(v.section, v.key, v.value) || any;
    if (any)
        Store(std::move(changed));
}

bool TIniFile::SectionExists(const std::string& section) const { return document_.SectionExists(section); }

void TIniFile::ReadSection(const std::string& section, StringArray& keys) const { document_.ReadSection(section, keys); }

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    IniDocument changed = document_;
    if (changed.Delete(section, key))
        Store(std::move(changed));
}

namespace platform {

namespace {

std::atomic<unsigned> tempCounter{0};

[[noreturn]] void WriteFailed(const std::string& path, int error)
{
    throw EIniFileError("Cannot write the settings file \"" + path + "\": " + ErrorText(error));
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Removes the temporary files that writes of fileName killed part way left in
// the folder. A write under way holds a lock on its file, so an unlocked one
// is a leftover. Best effort: what cannot be checked or removed stays.
void RemoveLeftovers(const std::string& folder, const std::string& fileName)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const int listed = ::dup(dir);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (entries == nullptr) {
        if (listed >= 0)
            ::close(listed);
        ::close(dir);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries))
        if (IsTemporaryNameOf(entry->d_name, fileName))
            leftovers.emplace_back(entry->d_name);
    ::closedir(entries);

    for (const std::string& name : leftovers) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}

}  // namespace

bool IsTemporaryNameOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + ".tmp-";
    if (fileName.empty() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t dash = name.find('-', prefix.size());
    return dash != std::string::npos && AllDigits(name, prefix.size(), dash) && AllDigits(name, dash + 1, name.size());
}

void ReplaceFileAtomically(const std::string& path, const std::string& contents)
{
    if (path.empty() || path.back() == '/')
        WriteFailed(path, EISDIR);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);

    RemoveLeftovers(folder, fileName);

    // The new file keeps the old one's permissions; a new file gets the usual ones.
    struct stat old {};
    const bool keepMode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // The temporary file is locked from its creation to its rename, so that a
    // write in another process never takes it for a leftover. Should one have
    // removed it between the two steps, the name no longer leads to this file
    // and another name is tried.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            WriteFailed(path, errno);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 || ::stat(temp.c_str(), &named) != 0 ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            ::close(fd);
            fd = -1;
            if (attempt >= 100)
                WriteFailed(path, EEXIST);
        }
    }
    // Removed while still locked, so no other write can take the name meanwhile.
    auto abandon = [&](int error) {
        ::unlink(temp.c_str());
        ::close(fd);
        WriteFailed(path, error);
    };

    if (keepMode)
        (void)::fchmod(fd, old.st_mode & 07777);  // best effort: the contents matter more

    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        abandon(errno);
    // Closed only now: the lock covered the temporary name until it was gone.
    // A failing close after fsync loses nothing that was written.
    ::close(fd);

    // Make the rename itself last across a power cut.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace platform
