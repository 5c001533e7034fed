// The read-only registry: a few configuration values the program and its
// modules look up by key path and name. On Linux it is the text file
// "registry.txt" in the program folder; no file means no keys at all.
//
// File format (UTF-8, one item per line, blanks around items ignored):
//
//   ; a comment (a line starting with ';' or '#')
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\GPS Intermediate Driver]
//   IsEnabled = 1
//   [HKEY_LOCAL_MACHINE\System\CurrentControlSet\GPS Intermediate Driver\gpsd]
//   Host = "localhost"
//   Port = 2947
//
// - "[ROOT\path]" starts a key; ROOT is HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER,
//   "[ROOT]" alone is the root key itself. A key's parents exist too.
// - "Name = value" holds a value of the key above it. A value in double quotes
//   is a string (taken as written, no escapes); a whole number from
//   -2147483648 to 2147483647 (decimal, optional sign) is an integer.
// - Key and value names compare without regard to ASCII case, as on the device.
// - A line that fits none of these, a value before any key, and every value of
//   a key with an unknown root are ignored. A repeated value name: the last wins.
// - Limits far beyond any real file: a key line whose path has more than
//   MaxKeyDepth parts or more than MaxKeyPathLength characters is ignored with
//   its values, like a key with an unknown root; a file of more than
//   MaxFileSize bytes gives no keys at all. Reading takes time and memory in
//   proportion to the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

enum HKEY : std::uint32_t {
    HKEY_CURRENT_USER = 1,
    HKEY_LOCAL_MACHINE = 2,
};

// A value that is missing or of another type than asked for.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace platform {

// The file's name in the program folder.
inline constexpr const char* RegistryFileName = "registry.txt";

// The limits of the file; see above.
inline constexpr std::size_t MaxKeyDepth = 64;
inline constexpr std::size_t MaxKeyPathLength = 1024;
inline constexpr std::size_t MaxFileSize = 64 * 1024;

// The parsed contents of a registry file.
class RegistryData {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Values = std::map<std::string, Value>;  // by lower-case name

    // The keys of a text; a text longer than MaxFileSize gives none.
    static RegistryData Parse(const std::string& text);
    // Reads the file; a missing, unreadable or too large file gives no keys,
    // and so does anything that is not a plain file (a pipe, a device),
    // which is never waited on.
    static RegistryData Load(const std::string& path);

    // The key "ROOT\path" (path in any case, with or without leading,
    // trailing or doubled backslashes), or null when it does not exist.
    const Values* Find(HKEY root, const std::string& path) const;

    // How many keys there are, the two root keys included.
    std::size_t KeyCount() const { return keys_.size(); }

private:
    // The keys as a tree: each key knows its subkeys by lower-case name, by
    // their place in keys_. Entries 0 and 1 are the two roots.
    struct Key {
        Values values;
        std::map<std::string, std::size_t> subkeys;
    };
    RegistryData();
    std::size_t Child(std::size_t parent, const std::string& name);  // made when absent
    std::vector<Key> keys_;
};

}  // namespace platform

// Read-only access in the manner of the class library's registry object:
// choose RootKey, open a key, read values, close it. The file is read once,
// when the object is made.
class TRegistry {
public:
    TRegistry();  // reads "registry.txt" in the program folder
    explicit TRegistry(platform::RegistryData data);

    // The root that key paths start from; HKEY_CURRENT_USER until set.
    HKEY RootKey = HKEY_CURRENT_USER;

    // Opens a key: a path starting with '\' from RootKey, otherwise below the
    // key that is open. Nothing is ever created: canCreate only matters in
    // that an absent key gives false either way. A failed open leaves the
    // previous key open.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    // Back to the root key.
    void CloseKey();
    // The open key's path below RootKey, without a leading '\'; "" for the root.
    const std::string& CurrentPath() const { return currentPath_; }

    bool ValueExists(const std::string& name) const;
    // The integer value; raises ERegistryException when it is missing or a string.
    std::int32_t ReadInteger(const std::string& name) const;
    // The string value; "" when missing; raises ERegistryException for an integer.
    std::string ReadString(const std::string& name) const;

private:
    const platform::RegistryData::Values* CurrentValues() const;

    platform::RegistryData data_;
    HKEY currentRoot_ = HKEY_CURRENT_USER;
    std::string currentPath_;
    bool keyOpen_ = false;
};
