#include "core/ini_file.h"

#include "core/text_helpers.h"
#include "tests/file_size_limit.h"
#include "tests/support/as_ordinary_user.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test; the settings file is named the program's way, with
// a "\" before the file name.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fileName = folder.string() + "\\settings.ini";
        NumberFormat = TNumberFormat{};
    }
    void TearDown() override
    {
        NumberFormat = TNumberFormat{};
        fs::remove_all(folder);
    }

    fs::path LinuxFile() const { return folder / "settings.ini"; }

    void Store(const std::string& bytes) const
    {
        std::ofstream out(LinuxFile(), std::ios::binary);
        out << bytes;
    }

    std::string Stored() const
    {
        std::ifstream in(LinuxFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
    std::string fileName;
};

struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* expected;  // the default is "<default>"
};

TEST_F(IniFileTest, ReadsValuesByTheFileRules)
{
    const ReadCase cases[] = {
        {"names ignore letter case", "[Settaggi]\r\nComPort=3\r\n", "settaggi", "COMPORT", "3"},
        {"first key of a name wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first section of a name wins", "[s]\r\na=1\r\n[S]\r\na=2\r\nb=3\r\n", "s", "b", "<default>"},
        {"blanks stripped around line, key and value", "  [s]  \r\n \t k \t=  v  v \t\r\n", "s", "k", "v  v"},
        {"cut at the first =", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"empty value is a value", "[s]\r\nk=\r\n", "s", "k", ""},
        {"double quotes removed", "[s]\r\nk=\"45.5\"\r\n", "s", "k", "45.5"},
        {"single quotes removed", "[s]\r\nk='abc'\r\n", "s", "k", "abc"},
        {"quotes inside the blanks", "[s]\r\nk = \" spaced \" \r\n", "s", "k", " spaced "},
        {"two quotes give empty", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
        {"a lone quote stays", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"mixed quotes stay", "[s]\r\nk=\"abc'\r\n", "s", "k", "\"abc'"},
        {"comment is not a key", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", "2"},
        {"comment never read", "[s]\r\n;k=1\r\n", "s", ";k", "<default>"},
        {"lines before the first section ignored", "k=1\r\n[s]\r\nj=2\r\n", "s", "k", "<default>"},
        {"line feeds alone", "[s]\nk=1\nj=2", "s", "j", "2"},
        {"carriage returns alone", "[s]\rk=1\rj=2", "s", "j", "2"},
        {"no final line end", "[s]\r\nk=last", "s", "k", "last"},
        {"byte order mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
        {"line without = has no name", "[s]\r\nnoequals\r\n", "s", "noequals", "<default>"},
        {"empty name never found", "[s]\r\n=v\r\n", "s", "", "<default>"},
        {"only A to Z fold", "[s]\r\n\xC3\xA8=1\r\n", "s", "\xC3\x88", "<default>"},
        {"absent section", "[s]\r\nk=1\r\n", "t", "k", "<default>"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.file);
        TIniFile ini(fileName);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected);
    }
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreatedByReading)
{
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadInteger("settaggi", "comport", 7), 7);
    EXPECT_FALSE(ini.ReadBool("settaggi", "english", false));
    EXPECT_EQ(ini.ReadString("positions", "latitude", "0"), "0");
    EXPECT_FALSE(ini.SectionExists("favorites"));
    EXPECT_FALSE(fs::exists(LinuxFile()));
}

TEST_F(IniFileTest, IntegersAndBooleansFollowTheirForms)
{
    struct Case {
        const char* value;  // nullptr: key absent
        int integer;        // with default 7
        bool boolean;       // with default true
    };
    const Case cases[] = {
        {"3", 3, false},
        {"-2", -2, false},
        {"+4", 4, false},
        {"1", 1, true},
        {"10", 10, true},
        {"1abc", 7, true},
        {"abc", 7, false},
        {"yes", 7, false},
        {"true", 7, false},
        {"", 7, true},
        {nullptr, 7, true},
        {"1.5", 7, true},
        {"0x10", 7, false},
        {"\"8\"", 8, false},
        {"'1'", 1, true},
        {"2147483647", 2147483647, false},
        {"-2147483648", -2147483647 - 1, false},
        {"2147483648", 7, false},
        {"99999999999999999999", 7, false},
        {"-", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        Store(c.value ? std::string("[s]\r\nk=") + c.value + "\r\n" : std::string("[s]\r\n"));
        TIniFile ini(fileName);
        EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.integer);
        EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean);
    }
}

TEST_F(IniFileTest, NumbersReadUnderEitherDecimalSeparator)
{
    struct Case {
        char separator;
        const char* value;
        double expected;  // default -1
    };
    const Case cases[] = {
        {'.', "45.5", 45.5},  {'.', "45,5", 45.5},   {',', "45,5", 45.5}, {',', "45.5", 45.5},
        {'.', "-9.189982", -9.189982}, {'.', "1E-5", 1e-5}, {'.', "abc", -1}, {'.', "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.separator) + " " + c.value);
        NumberFormat.DecimalSeparator = c.separator;
        NumberFormat.ThousandSeparator = c.separator == ',' ? '.' : ',';
        Store(std::string("[positions]\r\nlatitude=") + c.value + "\r\n");
        TIniFile ini(fileName);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("positions", "latitude", -1), c.expected);
    }
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileInTheWrittenForm)
{
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    {
        TIniFile ini(fileName);
        ini.WriteInteger("settaggi", "comport", 7);
        ini.WriteBool("settaggi", "english", true);
        ini.WriteFloat("positions", "latitude", 45.5);
        ini.WriteBool("settaggi", "comportopt", false);
        ini.WriteString("favorites", "Car", "9.189982;45.464203");
    }
    EXPECT_EQ(Stored(),
              "[settaggi]\r\ncomport=7\r\nenglish=1\r\ncomportopt=0\r\n\r\n"
              "[positions]\r\nlatitude=45,5\r\n\r\n"
              "[favorites]\r\nCar=9.189982;45.464203\r\n");
    TIniFile again(fileName);
    EXPECT_DOUBLE_EQ(again.ReadFloat("positions", "latitude", 0), 45.5);
    EXPECT_TRUE(again.ReadBool("settaggi", "english", false));
}

TEST_F(IniFileTest, RewriteChangesOnlyTheWrittenLine)
{
    Store("; kept: before any section\r\n"
          "  [s]  \n"
          "; note\n"
          "A = \"x\"\n"
          "bare line\n"
          "\n\n\n"
          "[t]\n"
          "b = 2");
    TIniFile ini(fileName);
    ini.WriteString("S", "c", "3");  // a new key goes after the last line of the first [s]
    ini.WriteString("T", "B", "4");  // an existing key keeps its spelling and its line end
    EXPECT_EQ(Stored(),
              "; kept: before any section\r\n  [s]  \n; note\nA = \"x\"\nbare line\nc=3\r\n\n\n\n"
              "[t]\nb=4");
    ini.WriteString("u", "d", "5");  // a new section after one empty line
    EXPECT_EQ(Stored(),
              "; kept: before any section\r\n  [s]  \n; note\nA = \"x\"\nbare line\nc=3\r\n\n\n\n"
              "[t]\nb=4\r\n\r\n[u]\r\nd=5\r\n");
}

// Each file is written once at one key; every line but that key's stays as it
// was, so every other key reads back as before.
TEST_F(IniFileTest, EveryKeyNotWrittenReadsBackAsBefore)
{
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
        std::vector<std::array<const char*, 3>> reads;  // section, key, value after the write
    };
    using namespace std::string_literals;  // the crashing line holds a NUL byte
    const std::string nulKey = "[positions]\r\n[fav=\0'x;45.46[settaggi]'\r\nlatitude=45.46\r\n"s;
    const Case cases[] = {
        {"a key named like a section opening, with a quoted value (found by fuzzing)", nulKey, "positions",
         "longitude", "9.189982", nulKey + "longitude=9.189982\r\n",
         {{"positions", "[fav", "x;45.46[settaggi]"}, {"positions", "latitude", "45.46"}}},
        {"four double quotes read as two, and stay", "[settaggi]\r\ncomport=\"\"\"\"\r\n", "settaggi", "english", "1",
         "[settaggi]\r\ncomport=\"\"\"\"\r\nenglish=1\r\n", {{"settaggi", "comport", "\"\""}}},
        {"a quoted leading blank stays", "[settaggi]\r\ncomport=\" 7\"\r\nenglish=0\r\n", "settaggi", "english", "1",
         "[settaggi]\r\ncomport=\" 7\"\r\nenglish=1\r\n", {{"settaggi", "comport", " 7"}}},
        {"single quotes and spacing stay", "[s]\n  k =  'a b'  \nj=1\n", "s", "j", "2", "[s]\n  k =  'a b'  \nj=2\n",
         {{"s", "k", "a b"}}},
        {"carriage returns alone, no final line end", "[s]\rk=1\rj=2", "s", "n", "3", "[s]\rk=1\rj=2\r\nn=3\r\n",
         {{"s", "k", "1"}, {"s", "j", "2"}}},
        {"a later section of the same name stays unread", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "j", "4",
         "[s]\r\nk=1\r\nj=4\r\n[S]\r\nk=2\r\nj=3\r\n", {{"s", "k", "1"}}},
        {"the byte order mark stays", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "2", "\xEF\xBB\xBF[s]\r\nk=2\r\n", {}},
        {"a new key goes before the empty lines that end its section", "[s]\r\nk=1\r\n; c\r\n\r\n[t]\r\n", "s", "j", "2",
         "[s]\r\nk=1\r\n; c\r\nj=2\r\n\r\n[t]\r\n", {{"s", "k", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.before);
        TIniFile(fileName).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Stored(), c.after);
        const TIniFile again(fileName);
        EXPECT_EQ(again.ReadString(c.section, c.key, "<absent>"), c.value);
        for (const auto& [section, key, value] : c.reads)
            EXPECT_EQ(again.ReadString(section, key, "<absent>"), value) << key;
    }
}

TEST_F(IniFileTest, ValuesAreStoredSoThatTheyReadBackAsWritten)
{
    const std::pair<std::string, std::string> cases[] = {
        {"7", "k=7"},
        {"", "k="},
        {"a=b", "k=a=b"},
        {"\"", "k=\""},
        {"\"a'", "k=\"a'"},
        {"x\"y\"", "k=x\"y\""},
        {" 7", "k=\" 7\""},
        {"7\t", "k=\"7\t\""},
        {"\"\"", "k=\"\"\"\""},
        {"'x'", "k=\"'x'\""},
        {"\"x\"", "k=\"\"x\"\""},
        {std::string("\0x", 2), std::string("k=\"\0x\"", 6)},
    };
    for (const auto& [value, line] : cases) {
        SCOPED_TRACE(line);
        Store("");
        TIniFile(fileName).WriteString("s", "k", value);
        EXPECT_EQ(Stored(), "[s]\r\n" + line + "\r\n");
        EXPECT_EQ(TIniFile(fileName).ReadString("s", "k", "<absent>"), value);
    }
}

TEST_F(IniFileTest, EachObjectReadsTheFileWhenMadeAndEachWriteReadsItAfresh)
{
    TIniFile first(fileName);
    first.WriteString("s", "k", "1");
    TIniFile second(fileName);
    EXPECT_EQ(second.ReadString("s", "k", ""), "1");
    Store("[s]\r\nk=changed\r\n");
    EXPECT_EQ(second.ReadString("s", "k", ""), "1");  // read once, when made
    // What another writer put in the file meanwhile stays.
    second.WriteString("s", "j", "2");
    EXPECT_EQ(Stored(), "[s]\r\nk=changed\r\nj=2\r\n");
    EXPECT_EQ(second.ReadString("s", "k", ""), "changed");
}

TEST_F(IniFileTest, EmptyNamesWriteNothingAndLineBreaksAreRefused)
{
    Store("[s]\r\nk = 1\r\n");
    TIniFile ini(fileName);
    ini.WriteString("", "k", "v");
    ini.WriteString("s", "", "v");
    EXPECT_EQ(Stored(), "[s]\r\nk = 1\r\n");

    // Line breaks, and key names that would read back as another key, a
    // section line or a comment.
    const std::pair<std::string, const char*> refused[] = {
        {"k", "a\r\n[settaggi]\r\ncomport=3"}, {"k", "a\nb"}, {"k", "a\rb"}, {"new\nkey", "v"},
        {"a=b", "v"}, {"=", "v"}, {"[fav", "x]"}, {"[s]", "v"}, {";k", "v"}, {" k", "v"}, {"k ", "v"},
        {"\tk", "v"}, {std::string("k\0", 2), "v"}};
    for (const auto& [key, value] : refused) {
        SCOPED_TRACE(key);
        EXPECT_THROW(ini.WriteString("s", key, value), EIniFileError);
        if (key != "k") {
            EXPECT_THROW(ini.WriteInteger("s", key, 1), EIniFileError);
        }
    }
    EXPECT_THROW(ini.WriteString("s\n[t]", "k", "v"), EIniFileError);
    EXPECT_EQ(Stored(), "[s]\r\nk = 1\r\n");
    EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
}

TEST_F(IniFileTest, SectionsListTheirKeysInFileOrder)
{
    Store("[favorites]\r\n; comment\r\nCar=9.1;45.4\r\ncar=1;2\r\nno equals\r\nHome=\"3;4\"\r\nCar=5;6\r\n"
          "[only comments]\r\n; a\r\n; b\r\n"
          "[empty]\r\n");
    TIniFile ini(fileName);
    StringArray keys{"left over"};
    ini.ReadSection("FAVORITES", keys);
    EXPECT_EQ(keys, (StringArray{"Car", "car", "", "Home", "Car"}));
    EXPECT_EQ(ini.ReadString("favorites", "car", ""), "9.1;45.4");
    EXPECT_EQ(ini.ReadString("favorites", "Home", ""), "3;4");

    EXPECT_TRUE(ini.SectionExists("Favorites"));
    EXPECT_FALSE(ini.SectionExists("only comments"));
    EXPECT_FALSE(ini.SectionExists("empty"));
    EXPECT_FALSE(ini.SectionExists("absent"));
    ini.ReadSection("only comments", keys);
    EXPECT_TRUE(keys.empty());
}

TEST_F(IniFileTest, DeleteKeyRemovesTheFirstMatchAndEmptiedSections)
{
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"first of two names differing in case",
         "[favorites]\r\nCar=1;2\r\ncar=3;4\r\n", "favorites", "CAR",
         "[favorites]\r\ncar=3;4\r\n"},
        {"last key takes the section and its comments, others stay",
         "[settaggi]\r\ncomport=7\r\n\r\n[favorites]\r\n; mine\r\nCar=1;2\r\n\r\n[positions]\r\nlatitude=1\r\n",
         "favorites", "car",
         "[settaggi]\r\ncomport=7\r\n\r\n[positions]\r\nlatitude=1\r\n"},
        {"only the line of the key goes, the others stay as they were",
         "[favorites]\n  A = \"1;2\"\r\nB=3;4\r\n;c\rC='5'", "favorites", "B",
         "[favorites]\n  A = \"1;2\"\r\n;c\rC='5'"},
        {"a line without = is never removed and keeps the section",
         "[favorites]\r\nstray\r\nCar=1;2\r\n", "favorites", "Car",
         "[favorites]\r\nstray\r\n"},
        {"the only section goes: the file is empty",
         "[favorites]\r\nCar=1;2\r\n", "favorites", "Car", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.before);
        TIniFile ini(fileName);
        ini.DeleteKey(c.section, c.key);
        EXPECT_EQ(Stored(), c.after);
        EXPECT_EQ(ini.SectionExists(c.section), std::string(c.after).find("[favorites]") != std::string::npos);
    }
}

TEST_F(IniFileTest, DeleteKeyOfAnAbsentNameWritesNothing)
{
    const std::string untouched = "; before\r\n[favorites]\r\n  Car = 1;2  \n; x=1\r\nstray\r\n";
    const std::pair<const char*, const char*> absent[] = {
        {"favorites", "Bike"}, {"favorites", ""}, {"favorites", "; x"}, {"favorites", "stray"}, {"nope", "Car"}};
    for (const auto& [section, key] : absent) {
        SCOPED_TRACE(key);
        Store(untouched);
        TIniFile ini(fileName);
        ini.DeleteKey(section, key);
        EXPECT_EQ(Stored(), untouched);
    }
}

TEST_F(IniFileTest, RewriteKeepsTheFilePermissions)
{
    Store("[s]\r\nk=1\r\n");
    fs::permissions(LinuxFile(), fs::perms::owner_read | fs::perms::owner_write);
    TIniFile(fileName).WriteString("s", "k", "2");
    EXPECT_EQ(fs::status(LinuxFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The file size limit makes the kernel refuse the new text part way through.
TEST_F(IniFileTest, WriteFailingHalfwayLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string old = "[settaggi]\r\ncomport=7\r\n";
    Store(old);
    TIniFile ini(fileName);

    std::string message;
    {
        const FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Applied());
        try {
            ini.WriteString("favorites", "Long", std::string(1000, 'x'));
        } catch (const EIniFileError& e) {
            message = e.what();
        }
    }

    EXPECT_NE(message.find("settings.ini"), std::string::npos) << message;
    EXPECT_EQ(Stored(), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(TIniFile(fileName).ReadInteger("settaggi", "comport", 0), 7);
}

// A position is two keys; a rewrite between them must never be seen alone.
TEST_F(IniFileTest, ValuesWrittenTogetherReachTheFileTogetherOrNotAtAll)
{
    const std::string old = "[positions]\r\nlatitude=1\r\nlongitude=2\r\n";
    Store(old);
    TIniFile ini(fileName);
    const std::vector<TIniFile::Value> pair = {{"positions", "latitude", "45.5"}, {"positions", "longitude", "9.25"}};

    // Room for the new latitude alone, not for both: one rewrite per key would
    // leave the new latitude beside the old longitude.
    {
        const FileSizeLimit limit(old.size() + 3);
        ASSERT_TRUE(limit.Applied());
        EXPECT_THROW(ini.WriteStrings(pair), EIniFileError);
    }
    EXPECT_EQ(Stored(), old);
    EXPECT_EQ(ini.ReadString("positions", "latitude", ""), "1") << "a failed write changes nothing";

    // A value the file cannot hold refuses the whole set.
    EXPECT_THROW(ini.WriteStrings({pair[0], {"positions", "longitude", "9\n[x]"}}), EIniFileError);
    EXPECT_EQ(Stored(), old);

    ini.WriteStrings({pair[0], {"", "ignored", "x"}, pair[1], {"settaggi", "comport", "7"}});
    EXPECT_EQ(Stored(), "[positions]\r\nlatitude=45.5\r\nlongitude=9.25\r\n\r\n[settaggi]\r\ncomport=7\r\n");

    // Nothing to write: the file is not touched, nor made.
    fs::remove(LinuxFile());
    ini.WriteStrings({{"", "k", "v"}, {"s", "", "v"}});
    EXPECT_FALSE(fs::exists(LinuxFile()));
}

TEST_F(IniFileTest, UnwritableOrUnreadablePlacesRaiseErrors)
{
    TIniFile noFolder(folder.string() + "\\missing\\settings.ini");
    EXPECT_EQ(noFolder.ReadInteger("s", "k", 5), 5);
    EXPECT_THROW(noFolder.WriteInteger("s", "k", 1), EIniFileError);
    EXPECT_EQ(noFolder.ReadInteger("s", "k", 5), 5) << "a failed write changes nothing";
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // Something that is not a file where the file should be: nothing to read,
    // and the finished new text cannot take its place.
    TIniFile madeBefore(fileName);
    fs::create_directories(LinuxFile() / "inside");
    EXPECT_THROW(TIniFile{fileName}, EIniFileError);
    EXPECT_THROW(madeBefore.WriteString("s", "k", "v"), EIniFileError);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniFileTest, JunkInputNeverBreaksTheFileClass)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    const std::string cases[] = {
        everyByte,
        "[s]\r\n" + everyByte + "\r\n" + everyByte + "=" + everyByte,
        "[s]\r\nk=" + std::string(2 * 1024 * 1024, 'v'),
        std::string("[s]\0\r\nk\0=\0v\0\r\n", 14),
        "[\r\n]\r\n[]\r\n=\r\n==\r\n[[x]]\r\n;\r\n[",
        std::string(10000, '\n') + std::string(10000, '\r'),
        "\xEF\xBB\xBF",
        "",
    };
    for (const std::string& junk : cases) {
        SCOPED_TRACE(junk.size());
        EXPECT_EQ(IniDocument(junk).Text(), junk);
        Store(junk);
        TIniFile ini(fileName);
        StringArray keys;
        ini.ReadSection("s", keys);
        ini.ReadInteger("s", "k", 0);
        ini.ReadFloat("s", "k", 0);
        ini.WriteString("s", "added", "1");
        const std::string once = Stored();
        TIniFile(fileName).WriteString("s", "added", "1");
        EXPECT_EQ(Stored(), once);  // what we write reads back to the same text
        EXPECT_EQ(TIniFile(fileName).ReadString("s", "added", ""), "1");
    }
}

// A write killed part way (kill -9) leaves its temporary file; the next write
// removes it. Only names of exactly that form, of this file, go; a temporary
// file still locked by a write under way stays.
TEST_F(IniFileTest, LeftoverTemporaryFilesGoAtTheNextWrite)
{
    Store("[s]\r\nk=1\r\n");
    const std::vector<std::string> leftovers = {"settings.ini.tmp-12345-0", "settings.ini.tmp-1-99",
                                                "settings.ini.tmp-" + std::to_string(::getpid()) + "-7"};
    const std::vector<std::string> foreign = {"settings.ini.tmp-abc-1", "settings.ini.tmp-1-",  "settings.ini.tmp--1",
                                              "settings.ini.tmp-1-2.bak", "settings.ini.tmp-1",   "other.ini.tmp-1-2",
                                              "xsettings.ini.tmp-1-2",   "settings.ini.bak",     "notes.txt"};
    for (const std::string& name : leftovers)
        std::ofstream(folder / name) << "[s]\r\nk=half";
    for (const std::string& name : foreign)
        std::ofstream(folder / name) << "not ours";
    fs::create_directory(folder / "settings.ini.tmp-5-5");  // not a file
    fs::create_symlink(folder / "notes.txt", folder / "settings.ini.tmp-6-6");  // not a file either
    // A write under way in another process holds a lock on its file.
    const fs::path busy = folder / "settings.ini.tmp-7-7";
    std::ofstream(busy) << "[s]\r\n";
    const int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busyFd, 0);
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);

    TIniFile(fileName).WriteString("s", "k", "2");

    std::vector<std::string> expected = foreign;
    expected.insert(expected.end(), {"settings.ini", "settings.ini.tmp-5-5", "settings.ini.tmp-6-6", "settings.ini.tmp-7-7"});
    std::vector<std::string> entries = FolderEntries();
    std::sort(expected.begin(), expected.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Stored(), "[s]\r\nk=2\r\n");

    // Once its writer is gone, that one is a leftover too.
    ::close(busyFd);
    TIniFile(fileName).WriteString("s", "k", "3");
    EXPECT_FALSE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

}  // namespace

namespace {

// Runs work in a child process and gives its exit code, or -1 when it had not
// ended after a generous time (it is then killed): a read that waits on a pipe
// or never ends must fail the test, not hang it. The child's memory is capped
// so that an endless read ends soon.
int InChildPromptly(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // (A sanitizer's shadow memory would not fit under the cap.)
        struct rlimit memory {};
        memory.rlim_cur = memory.rlim_max = 1024ull * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        EndChildWith(work, 98);
    }
    for (int waited = 0; waited < 3000; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

}  // namespace

TEST_F(IniFileTest, OnlyAPlainFileOfSaneSizeIsRead)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a file over the limit",
         [](const fs::path& p) {
             std::ofstream(p) << "[settaggi]\r\nenglish=1\r\n";
             fs::resize_file(p, kMaxSettingsFileBytes + 1);  // sparse: costs no disk
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(LinuxFile());
        TIniFile madeBefore(fileName);
        c.make(LinuxFile());
        const fs::file_status before = fs::symlink_status(LinuxFile());
        const int code = InChildPromptly([&] {
            try {
                TIniFile ini(fileName);
            } catch (const EIniFileError&) {
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << "1: read as a settings file; -1: never returned";
        // A write never puts a file in its place: the user's thing stays as it was.
        if (before.type() != fs::file_type::regular) {
            EXPECT_THROW(madeBefore.WriteString("s", "k", "v"), EIniFileError);
            EXPECT_EQ(fs::symlink_status(LinuxFile()).type(), before.type());
        }
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});
    }
    // At the limit the file is still read.
    fs::remove(LinuxFile());
    std::ofstream(LinuxFile()) << "[settaggi]\r\nenglish=1\r\n";
    fs::resize_file(LinuxFile(), kMaxSettingsFileBytes);
    EXPECT_TRUE(TIniFile(fileName).ReadBool("settaggi", "english", false));
}

// A settings.ini that the user made a link (to a synced or shared folder):
// the write reaches the file the link leads to, its temporary file is made
// beside that file, and the link stays a link.
TEST_F(IniFileTest, AWriteGoesThroughALinkAndTheLinkStays)
{
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& folder)> link;  // makes the link(s); gives the file reached
        bool fileBefore;
    };
    const std::vector<Case> cases = {
        {"absolute link",
         [](const fs::path& f) {
             fs::create_symlink(f / "synced" / "settings.ini", f / "settings.ini");
             return f / "synced" / "settings.ini";
         },
         true},
        {"relative link",
         [](const fs::path& f) {
             fs::create_symlink("synced/shared.ini", f / "settings.ini");
             return f / "synced" / "shared.ini";
         },
         true},
        {"a link to a link, relative to its own folder",
         [](const fs::path& f) {
             fs::create_symlink("../synced/final.ini", f / "other" / "hop.ini");
             fs::create_symlink("other/hop.ini", f / "settings.ini");
             return f / "synced" / "final.ini";
         },
         true},
        {"a link to a file not made yet",
         [](const fs::path& f) {
             fs::create_symlink(f / "synced" / "new.ini", f / "settings.ini");
             return f / "synced" / "new.ini";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* sub : {"settings.ini", "synced", "other"})
            fs::remove_all(folder / sub);
        fs::create_directories(folder / "synced");
        fs::create_directories(folder / "other");
        const fs::path reached = c.link(folder);
        const fs::path linkText = fs::read_symlink(LinuxFile());
        if (c.fileBefore)
            std::ofstream(reached, std::ios::binary) << "; mine\r\n[settaggi]\r\ncomport=3\r\n";
        // A write killed part way left its temporary file beside the file reached.
        std::ofstream(reached.string() + ".tmp-4242-0") << "[settaggi]\r\n";

        TIniFile(fileName).WriteBool("settaggi", "english", true);

        EXPECT_TRUE(fs::is_symlink(LinuxFile()));
        EXPECT_EQ(fs::read_symlink(LinuxFile()), linkText);
        std::ifstream in(reached, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(text, c.fileBefore ? "; mine\r\n[settaggi]\r\ncomport=3\r\nenglish=1\r\n" : "[settaggi]\r\nenglish=1\r\n");
        EXPECT_TRUE(TIniFile(fileName).ReadBool("settaggi", "english", false));
        std::vector<std::string> synced;
        for (const auto& entry : fs::directory_iterator(reached.parent_path()))
            synced.push_back(entry.path().filename().string());
        EXPECT_EQ(synced, std::vector<std::string>{reached.filename().string()}) << "no temporary file stays";
    }
}

// A settings file the user made read-only, in a folder they may write: the
// rename would replace it all the same. It is refused as a full disk is, and
// the file stays byte for byte. Root writes whatever the mode: the piece runs
// with an ordinary user's permissions.
TEST_F(IniFileTest, AReadOnlySettingsFileIsNotWritten)
{
    fs::permissions(folder, fs::perms::all);  // the ordinary user may make files here
    const std::string path = LinuxFile().string();
    const std::string file = fileName;
    const int code = RunAsOrdinaryUser([&] {
        const std::string old = "[settaggi]\r\nenglish=0\r\n\r\n[favorites]\r\nCar=9.1;45.1\r\n";
        std::ofstream(path, std::ios::binary) << old;
        if (::chmod(path.c_str(), 0444) != 0)
            return 10;
        TIniFile ini(file);
        const std::vector<std::function<void()>> writes = {
            [&] { ini.WriteBool("settaggi", "english", true); },
            [&] { ini.WriteStrings({{"positions", "latitude", "45.5"}, {"positions", "longitude", "9.25"}}); },
            [&] { ini.DeleteKey("favorites", "Car"); },
        };
        int step = 20;
        for (const auto& write : writes) {
            ++step;
            try {
                write();
                return step;  // written
            } catch (const EIniFileError& e) {
                if (std::string(e.what()).find(std::strerror(EACCES)) == std::string::npos)
                    return step + 10;  // refused, but not as a write that failed
            }
            std::ifstream in(path, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != old)
                return step + 20;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444)
                return step + 30;
        }
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            ++entries;
        return entries == 1 ? 0 : 60;
    });
    EXPECT_EQ(code, 0) << "10: setup; 21-23: a write went through; 31-33: another error; "
                          "41-53: the file changed; 60: files left beside it; -1: the piece died";
}

// No write leaves a file larger than the reader takes: the next start would
// find no settings at all.
TEST_F(IniFileTest, AWriteThatWouldOutgrowWhatIsReadIsRefused)
{
    // A long comment brings the file close to the limit.
    const std::string head = "[settaggi]\r\nenglish=1\r\n;";
    std::string old = head + std::string(kMaxSettingsFileBytes - head.size() - 2 - 20, 'x') + "\r\n";
    Store(old);
    TIniFile ini(fileName, IniDocument());  // (a file this large takes a while to read)
    // 21 bytes with its line end: one too many.
    EXPECT_THROW(ini.WriteString("settaggi", "k", std::string(17, 'v')), ESettingsFileTooLarge);
    EXPECT_TRUE(Stored() == old) << "the file changed";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"settings.ini"});

    // Up to the limit itself the write goes.
    ini.WriteString("settaggi", "k", std::string(16, 'v'));
    EXPECT_EQ(fs::file_size(LinuxFile()), kMaxSettingsFileBytes);
    EXPECT_EQ(ini.ReadString("settaggi", "k", ""), std::string(16, 'v'));
}

// ---------------------------------------------------------------------------
// A write reads the file again only when it changed since the object read or
// wrote it, and never misses a change made in between.

namespace {

struct timespec ModifiedTime(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

// Sets the modification time of path (not of a link's target: the file itself).
void SetModifiedTime(const fs::path& path, const struct timespec& time)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Waits until a file made now gets a change time later than path's, so that a
// change made next cannot share path's change time, however coarse the file
// system's clock.
void UntilTheClockPasses(const fs::path& path)
{
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const fs::path probe = path.parent_path() / "clock-probe";
    for (;;) {
        std::ofstream(probe) << "x";
        struct stat now {};
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (std::make_pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) > std::make_pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec))
            break;
    }
    fs::remove(probe);
}

// Counts the reads of settings.ini in a folder (inotify: a read of at least
// one byte of a file of the folder is an IN_ACCESS event with its name).
class ReadsOfSettingsFile {
public:
    explicit ReadsOfSettingsFile(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_ACCESS), 0);
    }
    ~ReadsOfSettingsFile() { ::close(fd_); }
    ReadsOfSettingsFile(const ReadsOfSettingsFile&) = delete;
    ReadsOfSettingsFile& operator=(const ReadsOfSettingsFile&) = delete;

    // The reads since the last call.
    int Take()
    {
        int reads = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len != 0 && std::string(event->name) == "settings.ini")
                    ++reads;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return reads;
    }

private:
    int fd_;
};

}  // namespace

// Between this object's read and its write, something else changes the file:
// the write keeps that change. Changes that slip past a look at the size and
// the modification time alone (times set back) are among them.
TEST_F(IniFileTest, AWriteKeepsWhatChangedSinceTheObjectReadTheFile)
{
    const std::string old = "[s]\r\nk=1\r\nother=old\r\n";
    const std::string changed = "[s]\r\nk=1\r\nother=new\r\n";  // the same size
    struct Case {
        const char* what;
        bool fileAtRead;
        std::function<TIniFile(const std::string& fileName)> make;
        std::function<void(TIniFile& mine)> change;
        std::string expected;  // after mine writes k=2
    };
    auto read = [](const std::string& name) { return TIniFile(name); };
    auto sameSizeTimesBack = [&](TIniFile&) {
        const struct timespec before = ModifiedTime(LinuxFile());
        TIniFile(fileName).WriteString("s", "other", "new");
        SetModifiedTime(LinuxFile(), before);
    };
    const std::vector<Case> cases = {
        {"another copy writes a value of the same size, times set back", true, read, sameSizeTimesBack,
         "[s]\r\nk=2\r\nother=new\r\n"},
        {"another copy writes a longer value", true, read,
         [&](TIniFile&) { TIniFile(fileName).WriteString("s", "other", "newer"); }, "[s]\r\nk=2\r\nother=newer\r\n"},
        {"the file deleted", true, read, [&](TIniFile&) { fs::remove(LinuxFile()); }, "[s]\r\nk=2\r\n"},
        {"the file replaced by another of the same size and times",
         true, read,
         [&](TIniFile&) {
             const struct timespec before = ModifiedTime(LinuxFile());
             std::ofstream(folder / "restored", std::ios::binary) << changed;
             SetModifiedTime(folder / "restored", before);
             fs::rename(folder / "restored", LinuxFile());
         },
         "[s]\r\nk=2\r\nother=new\r\n"},
        {"the file replaced by a link to another of the same size and times", true, read,
         [&](TIniFile&) {
             const struct timespec before = ModifiedTime(LinuxFile());
             std::ofstream(folder / "elsewhere.ini", std::ios::binary) << changed;
             SetModifiedTime(folder / "elsewhere.ini", before);
             fs::remove(LinuxFile());
             fs::create_symlink("elsewhere.ini", LinuxFile());
         },
         "[s]\r\nk=2\r\nother=new\r\n"},
        {"an edit in place of the same size, times set back", true, read,
         [&](TIniFile&) {
             const struct timespec before = ModifiedTime(LinuxFile());
             UntilTheClockPasses(LinuxFile());
             std::ofstream(LinuxFile(), std::ios::binary | std::ios::in | std::ios::out) << changed;
             SetModifiedTime(LinuxFile(), before);
         },
         "[s]\r\nk=2\r\nother=new\r\n"},
        {"no file at the read, another copy makes it", false, read,
         [&](TIniFile&) { TIniFile(fileName).WriteString("s", "other", "new"); }, "[s]\r\nother=new\r\nk=2\r\n"},
        {"an object made on a document, which never read the file", true,
         [](const std::string& name) { return TIniFile(name, IniDocument()); }, [](TIniFile&) {},
         "[s]\r\nk=2\r\nother=old\r\n"},
        {"after this object's own write, another copy writes the same size, times set back", true, read,
         [&](TIniFile& mine) {
             mine.WriteString("s", "k", "0");
             sameSizeTimesBack(mine);
         },
         "[s]\r\nk=2\r\nother=new\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"settings.ini", "restored", "elsewhere.ini"})
            fs::remove(folder / name);
        if (c.fileAtRead)
            Store(old);
        TIniFile mine = c.make(fileName);
        c.change(mine);
        mine.WriteString("s", "k", "2");
        EXPECT_EQ(Stored(), c.expected);
        EXPECT_EQ(mine.ReadString("s", "other", "<absent>"), TIniFile(fileName).ReadString("s", "other", "<absent>"));
    }
}

// Every kind of write reads the file once, when the object is made: its own
// earlier writes do not count as changes. Once another copy has written, the
// next write reads the file again and keeps what that copy wrote.
TEST_F(IniFileTest, AWriteReadsTheFileAgainOnlyWhenItChanged)
{
    struct Case {
        const char* what;
        std::function<void(TIniFile& ini, int round)> write;
        const char* key;  // the key the write sets or removes
        bool removes;
        bool boolean = false;  // the value set is "1" in odd rounds, "0" in even ones
    };
    const std::vector<Case> cases = {
        {"WriteString", [](TIniFile& ini, int round) { ini.WriteString("s", "k", std::to_string(round)); }, "k", false},
        {"WriteBool", [](TIniFile& ini, int round) { ini.WriteBool("s", "k", round % 2 == 1); }, "k", false, true},
        {"WriteStrings",
         [](TIniFile& ini, int round) {
             ini.WriteStrings({{"s", "k", std::to_string(round)}, {"t", "k", std::to_string(round)}});
         },
         "k", false},
        {"Update",
         [](TIniFile& ini, int round) {
             ini.Update([&](IniDocument& document) { return document.Set("s", "k", std::to_string(round)); });
         },
         "k", false},
        {"Locked and StoreDocument",
         [](TIniFile& ini, int round) {
             ini.Locked([&] {
                 IniDocument changed = ini.Document();
                 changed.Set("s", "k", std::to_string(round));
                 ini.StoreDocument(std::move(changed));
             });
         },
         "k", false},
        {"DeleteKey", [](TIniFile& ini, int round) { ini.DeleteKey("s", "d" + std::to_string(round)); }, "d", true},
        {"DeleteKeys", [](TIniFile& ini, int round) { ini.DeleteKeys("s", {"d" + std::to_string(round)}); }, "d",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("[s]\r\nd1=a\r\nd2=b\r\nd3=c\r\nother=old\r\n");
        TIniFile ini(fileName);
        ReadsOfSettingsFile reads(folder);
        auto done = [&](int round) {
            const std::string key = c.removes ? c.key + std::to_string(round) : c.key;
            const std::string* value = ini.Document().Find("s", key);
            const std::string expected = c.boolean ? (round % 2 == 1 ? "1" : "0") : std::to_string(round);
            return c.removes ? value == nullptr : value != nullptr && *value == expected;
        };
        for (int round = 1; round <= 2; ++round) {
            c.write(ini, round);
            EXPECT_EQ(reads.Take(), 0) << "round " << round << ": the file was read again, unchanged";
            EXPECT_TRUE(done(round)) << "round " << round;
        }
        TIniFile(fileName).WriteString("s", "other", "new");
        reads.Take();
        c.write(ini, 3);
        EXPECT_GE(reads.Take(), 1) << "another copy's write went unseen";
        EXPECT_TRUE(done(3));
        EXPECT_EQ(TIniFile(fileName).ReadString("s", "other", ""), "new");
        EXPECT_EQ(ini.ReadString("s", "other", ""), "new");
    }
}
