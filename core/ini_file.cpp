#include "core/ini_file.h"

#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

namespace {

const char kLineEnd[] = "\r\n";
const char kUtf8Bom[] = "\xEF\xBB\xBF";

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The quotes go when the file is read, so a rewrite stores the value without them.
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

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    bool exists = false;
    const std::string text = ReadWholeFile(platform::ToLinuxPath(fileName_), exists);
    if (exists)
        Parse(text);
}

void TIniFile::Parse(const std::string& text)
{
    std::size_t pos = 0;
    // A byte order mark from a Windows editor would hide the first section line.
    if (text.compare(0, sizeof kUtf8Bom - 1, kUtf8Bom) == 0)
        pos = sizeof kUtf8Bom - 1;

    Section* current = nullptr;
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
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = next;

        if (line.empty())
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back(Section{line.substr(1, line.size() - 2), {}});
            current = &sections_.back();
            continue;
        }
        if (current == nullptr)
            continue;  // before the first section
        if (line.front() == ';') {
            current->lines.push_back(Line{LineKind::Comment, {}, line});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            current->lines.push_back(Line{LineKind::Bare, {}, line});
        else
            current->lines.push_back(Line{LineKind::Key, Trim(line.substr(0, eq)), WithoutQuotes(Trim(line.substr(eq + 1)))});
    }
}

std::string TIniFile::Render() const
{
    std::string out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        out += '[';
        out += section.name;
        out += ']';
        out += kLineEnd;
        for (const Line& line : section.lines) {
            if (line.kind == LineKind::Key) {
                out += line.key;
                out += '=';
            }
            out += line.value;
            out += kLineEnd;
        }
        if (i + 1 < sections_.size())
            out += kLineEnd;
    }
    return out;
}

void TIniFile::UpdateFile() const { platform::ReplaceFileAtomically(platform::ToLinuxPath(fileName_), Render()); }

TIniFile::Section* TIniFile::FindSection(const std::string& name)
{
    for (Section& section : sections_)
        if (SameName(section.name, name))
            return &section;
    return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const
{
    return const_cast<TIniFile*>(this)->FindSection(name);
}

const TIniFile::Line* TIniFile::FindKey(const Section& section, const std::string& key)
{
    if (key.empty())
        return nullptr;
    for (const Line& line : section.lines)
        if (line.kind == LineKind::Key && SameName(line.key, key))
            return &line;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    if (line == nullptr)
        return defaultValue;
    return line->value;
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
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        throw EIniFileError("Cannot write \"" + key + "\" to the settings file: a line break cannot be stored");
    if (section.empty() || key.empty())
        return;
    SetString(section, key, value);
    UpdateFile();
}

void TIniFile::WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& keyValues)
{
    // Every pair is checked before any is set, so a refused one leaves the file as it was.
    for (const auto& [key, value] : keyValues)
        if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
            throw EIniFileError("Cannot write \"" + key + "\" to the settings file: a line break cannot be stored");
    if (section.empty())
        return;
    bool changed = false;
    for (const auto& [key, value] : keyValues) {
        if (key.empty())
            continue;
        SetString(section, key, value);
        changed = true;
    }
    if (changed)
        UpdateFile();
}

void TIniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    Section* s = FindSection(section);
    if (s == nullptr) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    bool found = false;
    for (Line& line : s->lines) {
        if (line.kind == LineKind::Key && SameName(line.key, key)) {
            line.value = value;
            found = true;
            break;
        }
    }
    if (!found)
        s->lines.push_back(Line{LineKind::Key, key, value});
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

bool TIniFile::HasKeyLines(const Section& section)
{
    for (const Line& line : section.lines)
        if (line.kind != LineKind::Comment)
            return true;
    return false;
}

bool TIniFile::SectionExists(const std::string& section) const
{
    const Section* s = FindSection(section);
    return s != nullptr && HasKeyLines(*s);
}

void TIniFile::ReadSection(const std::string& section, StringArray& keys) const
{
    keys.clear();
    const Section* s = FindSection(section);
    if (s == nullptr)
        return;
    for (const Line& line : s->lines)
        if (line.kind != LineKind::Comment)
            keys.push_back(line.key);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    Section* s = FindSection(section);
    if (s == nullptr || key.empty())
        return;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->kind == LineKind::Key && SameName(it->key, key)) {
            s->lines.erase(it);
            if (!HasKeyLines(*s))
                sections_.erase(sections_.begin() + (s - sections_.data()));
            UpdateFile();
            return;
        }
    }
}

namespace platform {

namespace {

std::atomic<unsigned> tempCounter{0};

[[noreturn]] void WriteFailed(const std::string& path, int error)
{
    throw EIniFileError("Cannot write the settings file \"" + path + "\": " + ErrorText(error));
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, const std::string& contents)
{
    if (path.empty() || path.back() == '/')
        WriteFailed(path, EISDIR);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);

    // The new file keeps the old one's permissions; a new file gets the usual ones.
    struct stat old {};
    const bool keepMode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            WriteFailed(path, errno);
    }
    auto abandon = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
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
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        abandon(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        abandon(errno);

    // Make the rename itself last across a power cut.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace platform
