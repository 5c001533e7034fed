// The settings file is edited by hand and may hold anything. Reading it must
// not crash; its text must come back byte for byte while nothing is changed;
// and after a write of one key (or the deletion of one) every other key must
// read back as before, and the written key as written.
//
// The text is checked in memory, so that a run costs no disk work; one input
// in 64 also goes through the real file, its temporary file and its rename.
#include "core/ini_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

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

// A broken rule names its line before the abort.
void Fail(int line)
{
    std::fprintf(stderr, "fuzz_ini: check on line %d failed\n", line);
    std::abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(__LINE__))

// The lines of the text, without their ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find_first_of("\r\n", from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    lines.push_back(text.substr(from));
    return lines;
}

// Section names as a person reading the file would find them, each once
// (lookups ignore the case of A to Z, so one spelling stands for all).
std::vector<std::string> SectionNames(const std::vector<std::string>& lines)
{
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (const std::string& raw : lines) {
        const std::string line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            std::string folded = name;
            for (char& c : folded)
                c = LowerAscii(c);
            if (seen.insert(folded).second)
                names.push_back(std::move(name));
        }
    }
    return names;
}

std::string ValueOf(const IniDocument& doc, const std::string& section, const std::string& key)
{
    const std::string* value = doc.Find(section, key);
    return value ? *value : std::string("<absent>");
}

// What every lookup of a section sees.
struct SectionView {
    std::string name;
    bool exists = false;
    StringArray keys;
    std::vector<std::string> copies;  // the value of each key, as Find gives it
};

SectionView View(const IniDocument& doc, const std::string& name)
{
    SectionView view;
    view.name = name;
    view.exists = doc.SectionExists(name);
    doc.ReadSection(name, view.keys);
    for (const std::string& key : view.keys)
        view.copies.push_back(ValueOf(doc, name, key));
    return view;
}

std::uint64_t Hash(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

template <typename T>
const T& Pick(const std::vector<T>& from, std::uint64_t& h)
{
    const T& chosen = from[h % from.size()];
    h /= from.size();
    return chosen;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

void CheckRealFile(const std::string& text, const std::string& section, const std::string& key, const std::string& value,
                   const std::string& expected)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/quellmark-fuzz-ini-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    static const bool removedAtExit = std::atexit([] { ::rmdir(folder.c_str()); }) == 0;
    (void)removedAtExit;
    const std::string path = folder + "/settings.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size());
    std::fclose(f);

    TIniFile ini(folder + "\\settings.ini");
    ini.WriteString(section, key, value);
    Check(ini.ReadString(section, key, "<absent>") == value);
    f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    std::string stored;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        stored.append(buffer, n);
    std::fclose(f);
    Check(stored == expected);
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const IniDocument doc(text);
    Check(doc.Text() == text);  // nothing changed, nothing moves

    // The program's own lookups.
    StringArray keys;
    doc.ReadSection("favorites", keys);
    (void)doc.Find("settaggi", "comport");

    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> sections = SectionNames(lines);
    sections.insert(sections.end(), {"settaggi", "positions", "favorites", "new"});
    std::vector<SectionView> before;
    for (const std::string& name : sections)
        before.push_back(View(doc, name));

    // What to change comes from the text itself, so that plain settings files
    // make good seeds.
    std::uint64_t h = Hash(text);
    const std::string section = Pick(sections, h);
    std::vector<std::string> keyChoices{"comport", "longitude", "Car", "[fav", " k", "k ", "k=", ";k", "", "new key"};
    for (const std::string& k : View(doc, section).keys)
        keyChoices.push_back(k);
    const std::string key = Pick(keyChoices, h);
    std::vector<std::string> valueChoices{"9.189982", "", " 7", "7 ", "\"\"", "''", "\"x\"", "'", "\"", "a=b",
                                          "[x]", "; c", "\"a'", std::string("\0x", 2), "x\ny"};
    valueChoices.push_back(lines.back());
    const std::string value = Pick(valueChoices, h);
    const bool remove = h % 4 == 0;
    h /= 4;

    IniDocument changed = doc;
    if (remove) {
        const SectionView old = View(doc, section);
        if (!changed.Delete(section, key)) {
            Check(changed.Text() == text);
            return 0;
        }
        const IniDocument again(changed.Text());
        for (const SectionView& view : before) {
            if (!SameName(view.name, section)) {
                const SectionView now = View(again, view.name);
                Check(now.exists == view.exists && now.keys == view.keys && now.copies == view.copies);
            }
        }
        // The section loses its first key of that name, and nothing else; a
        // section left without keys goes whole, and then a later section of
        // the same name, if any, is the one read.
        const SectionView now = View(again, section);
        if (old.keys.size() > 1) {
            StringArray expected = old.keys;
            for (auto it = expected.begin(); it != expected.end(); ++it)
                if (SameName(*it, key)) {
                    expected.erase(it);
                    break;
                }
            Check(now.keys == expected);
            for (const std::string& k : now.keys)
                if (!SameName(k, key))
                    Check(ValueOf(again, section, k) == ValueOf(doc, section, k));
        }
        return 0;
    }

    bool written = false;
    try {
        written = changed.Set(section, key, value);
    } catch (const EIniFileError&) {
        // Refused only for what could not read back, and then nothing changed.
        Check(HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
              !IniDocument::KeyNameFault(key).empty());
        Check(changed.Text() == text);
        return 0;
    }
    if (!written) {
        Check(section.empty() || key.empty());
        Check(changed.Text() == text);
        return 0;
    }
    Check(IniDocument::KeyNameFault(key).empty() && !HasLineBreak(value));

    const std::string result = changed.Text();
    const IniDocument again(result);
    const std::string* read = again.Find(section, key);
    Check(read != nullptr && *read == value);
    for (const SectionView& view : before) {
        const SectionView now = View(again, view.name);
        if (!SameName(view.name, section)) {
            Check(now.exists == view.exists && now.keys == view.keys && now.copies == view.copies);
            continue;
        }
        // The written section: the same keys, the new one last when it is new.
        Check(now.exists);
        StringArray expected = view.keys;
        bool present = false;
        for (const std::string& k : view.keys)
            present = present || SameName(k, key);
        if (!present)
            expected.push_back(key);
        Check(now.keys == expected);
        for (std::size_t i = 0; i < now.keys.size(); ++i)
            if (!SameName(now.keys[i], key))
                Check(now.copies[i] == view.copies[i]);
    }
    // Writing the same again changes nothing.
    IniDocument twice = again;
    Check(twice.Set(section, key, value) && twice.Text() == result);

    if (h % 64 == 0)
        CheckRealFile(text, section, key, value, result);
    return 0;
}
