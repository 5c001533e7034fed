/*
 * Reads the registry text file into a tree of keys and answers TRegistry's lookups from it. Load
 * reads at most one byte more than MaxFileSize from a plain file and hands the text to Parse.
 * Parse goes line by line: a bracket line picks or makes a key by walking PathParts down from one
 * of the two roots through Child, and each later "name = value" line stores a string or an integer
 * in that key under its lower-case name. Find walks the same lower-case parts but makes nothing.
 * TRegistry keeps the root and the tidied path of the open key, and looks the key up again through
 * Find on every read.
 */
#include "platform/registry.h"

#include "platform/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Only the ASCII letters change. Bytes of UTF-8 sequences are 128 or above and stay as they are,
// so names match without regard to ASCII case only.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every byte up to 32 counts as a blank, which includes the '\r' that getline leaves at the end of
// a CRLF line: "  \tName\r" gives "Name". Bytes from 128 up are kept.
std::string TrimBlanks(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// The path's parts, lower case, without empty parts.
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // Runs of backslashes, and those at either end, add no empty part: "\Sys\\GPS\" gives
        // "sys" and "gps".
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(Lower(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(Lower(part));
    return parts;
}

// Only the two root names are known, in any ASCII case. Any other name leaves root untouched and
// gives false, and Parse then drops the key line and every value under it.
bool RootFromName(const std::string& name, HKEY& root)
{
    const std::string n = Lower(name);
    if (n == "hkey_local_machine") {
        root = HKEY_LOCAL_MACHINE;
        return true;
    }
    if (n == "hkey_current_user") {
        root = HKEY_CURRENT_USER;
        return true;
    }
    return false;
}

// A whole number in the 32-bit range, decimal with an optional sign, nothing else.
bool ParseInteger(const std::string& text, std::int32_t& out)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // A lone sign or an empty text is no number.
    if (i == text.size())
        return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    // The digit check comes first, so strtoll sees only a sign and digits. errno is cleared
    // because strtoll reports overflow of long long only through ERANGE (twenty digits, say).
    // "2147483648" still fits long long and is refused by the range check instead.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

RegistryData::RegistryData() : keys_(2) {}  // the root keys always exist, empty

namespace {
// Every root other than HKEY_LOCAL_MACHINE maps to entry 1, so Find checks KnownRoot first. Parse
// passes only roots that RootFromName gave.
std::size_t RootIndex(HKEY root) { return root == HKEY_LOCAL_MACHINE ? 0 : 1; }
bool KnownRoot(HKEY root) { return root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER; }
}  // namespace

// try_emplace offers keys_.size() as the new child's index. Only when the name is new is an empty
// Key appended, and it lands at exactly that index, so the stored index and the vector slot agree.
std::size_t RegistryData::Child(std::size_t parent, const std::string& name)
{
    const auto [it, added] = keys_[parent].subkeys.try_emplace(name, keys_.size());
    if (added)
        keys_.emplace_back();
    return it->second;
}

RegistryData RegistryData::Parse(const std::string& text)
{
    RegistryData data;
    // The size is checked before any line is read, so a text over the limit gives the two empty
    // roots and nothing else.
    if (text.size() > MaxFileSize)
        return data;

    constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
    std::size_t current = kNoKey;  // values go nowhere until a valid key line
    std::istringstream in(text);
    std::string raw;
    bool first = true;
    // getline splits only on '\n'; a '\r' before it is removed by TrimBlanks.
    while (std::getline(in, raw)) {
        if (first && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);  // a byte-order mark some editors write
        first = false;
        const std::string line = TrimBlanks(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A bracket line always ends the previous key first. The values under a malformed or
        // refused key line therefore go nowhere, instead of into the key above it.
        if (line[0] == '[') {
            current = kNoKey;
            if (line.back() != ']')
                continue;
            const std::string inner = line.substr(1, line.size() - 2);
            const std::size_t slash = inner.find('\\');
            HKEY root;
            if (!RootFromName(TrimBlanks(inner.substr(0, slash)), root))
                continue;
            // A line without a backslash names a root alone, as "[HKEY_CURRENT_USER]" does. The
            // path is then empty and current becomes the root's own entry.
            const std::string path = slash == std::string::npos ? std::string() : inner.substr(slash + 1);
            // The length counts the raw path text, separators and blanks included, before it is
            // split.
            if (path.size() > MaxKeyPathLength)
                continue;
            const std::vector<std::string> parts = PathParts(path);
            if (parts.size() > MaxKeyDepth)
                continue;
            // Walking down from the root makes the key's parents as well.
            std::size_t key = RootIndex(root);
            for (const std::string& part : parts)
                key = data.Child(key, part);
            current = key;
            continue;
        }
        // The line splits at its first '=', so a value may hold '=' itself: 'Host = "a=b"' stores
        // a=b.
        const std::size_t eq = line.find('=');
        if (current == kNoKey || eq == std::string::npos)
            continue;
        const std::string name = TrimBlanks(line.substr(0, eq));
        const std::string value = TrimBlanks(line.substr(eq + 1));
        if (name.empty() || value.empty())
            continue;
        Values& values = data.keys_[current].values;
        // Quotes are stripped only at the two ends, so quotes inside stay as written. An unquoted
        // value that is no valid integer, such as yes or 3.5, is dropped.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            // Assignment replaces an earlier value of the same name, of either type, so the last
            // line wins.
            values[Lower(name)] = value.substr(1, value.size() - 2);
            continue;
        }
        std::int32_t number;
        if (ParseInteger(value, number))
            values[Lower(name)] = number;
    }
    return data;
}

RegistryData RegistryData::Load(const std::string& path)
{
    // Non-blocking, so that a pipe under the file's name cannot hang the
    // open; only a plain file is read (a pipe or a device counts as no file).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing or unopenable file gives the two empty roots.
    if (fd < 0)
        return Parse({});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Parse({});
    }
    // One byte more than the limit is enough to know the file is too large.
    std::string text(MaxFileSize + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried; any other read error gives no keys.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Parse({});
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // text was sized MaxFileSize + 1. When got reaches that size, Parse sees a text over the limit
    // and gives no keys.
    text.resize(got);
    return Parse(text);
}

// Each path part is lower-cased the same way Parse stored it, so "System\CurrentControlSet" finds
// a key written in any case. An empty path, or one of backslashes only, gives the root's own
// values.
const RegistryData::Values* RegistryData::Find(HKEY root, const std::string& path) const
{
    if (!KnownRoot(root))
        return nullptr;
    std::size_t key = RootIndex(root);
    for (const std::string& part : PathParts(path)) {
        const auto it = keys_[key].subkeys.find(part);
        if (it == keys_[key].subkeys.end())
            return nullptr;
        key = it->second;
    }
    return &keys_[key].values;
}

}  // namespace platform

// The file is read only here, so later changes to it are not seen by this object.
TRegistry::TRegistry() : TRegistry(platform::RegistryData::Load(platform::ExecutableFolder() + platform::RegistryFileName)) {}

TRegistry::TRegistry(platform::RegistryData data) : data_(std::move(data)) {}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    (void)canCreate;  // read only: an absent key is never made
    // A leading backslash starts the path at RootKey. Otherwise the path extends the open key, but
    // only when that key was opened under the current RootKey, which may have changed since the
    // open. In every other case the path starts at RootKey.
    std::string path;
    if (!key.empty() && key[0] == '\\')
        path = key;
    else if (keyOpen_ && currentRoot_ == RootKey)
        path = currentPath_ + '\\' + key;
    else
        path = key;
    // The whole path is checked before any state changes, which is why a failed open leaves the
    // previous key open.
    if (data_.Find(RootKey, path) == nullptr)
        return false;
    // Keep the path as asked, tidied: no leading, trailing or doubled separators.
    std::string tidy;
    std::string part;
    // The appended backslash flushes the last part. For example, "\Sys\\GPS\" becomes "Sys\GPS",
    // with the caller's case kept.
    for (char c : path + '\\') {
        if (c != '\\') {
            part += c;
        } else if (!part.empty()) {
            if (!tidy.empty())
                tidy += '\\';
            tidy += part;
            part.clear();
        }
    }
    currentRoot_ = RootKey;
    currentPath_ = tidy;
    keyOpen_ = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }

void TRegistry::CloseKey()
{
    keyOpen_ = false;
    currentPath_.clear();
}

// With no key open, the values of RootKey's root are used, so values can be read from the root
// itself. A RootKey other than the two roots gives null, and every read then sees a missing value.
const platform::RegistryData::Values* TRegistry::CurrentValues() const
{
    if (keyOpen_)
        return data_.Find(currentRoot_, currentPath_);
    return data_.Find(RootKey, std::string());
}

namespace {
// The name is lower-cased to match how Parse stored it. A null key gives null, so reads under a
// key that has no values entry behave as if the value were missing.
const platform::RegistryData::Value* FindValue(const platform::RegistryData::Values* values, const std::string& name)
{
    if (values == nullptr)
        return nullptr;
    const auto it = values->find(platform::Lower(name));
    return it == values->end() ? nullptr : &it->second;
}
}  // namespace

bool TRegistry::ValueExists(const std::string& name) const { return FindValue(CurrentValues(), name) != nullptr; }

std::int32_t TRegistry::ReadInteger(const std::string& name) const
{
    const auto* v = FindValue(CurrentValues(), name);
    if (v == nullptr)
        throw ERegistryException("Invalid registry data type for \"" + name + "\": the value is missing");
    if (const auto* n = std::get_if<std::int32_t>(v))
        return *n;
    throw ERegistryException("Invalid registry data type for \"" + name + "\": not an integer");
}

// Unlike ReadInteger, a missing value is not an error here and gives "".
std::string TRegistry::ReadString(const std::string& name) const
{
    const auto* v = FindValue(CurrentValues(), name);
    if (v == nullptr)
        return {};
    if (const auto* s = std::get_if<std::string>(v))
        return *s;
    throw ERegistryException("Invalid registry data type for \"" + name + "\": not a string");
}
