// Point files read into favourites: the line reader, the counts by reason, and
// the settings file written once with everything else kept.
#include "favorites/poi_import.h"

#include "core/ini_file.h"
#include "core/text_helpers.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LineCase {
    const char* what;
    std::string line;
    PoiLineKind kind;
    const char* longitude;
    const char* latitude;
    const char* name;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class PoiLines : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override { NumberFormat = TNumberFormat{}; }
    void TearDown() override { NumberFormat = TNumberFormat{}; }
};

TEST_P(PoiLines, ReadAsExpected)
{
    const LineCase& c = GetParam();
    const PoiLine line = ReadPoiLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.longitude, c.longitude);
    EXPECT_EQ(line.latitude, c.latitude);
    EXPECT_EQ(line.name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PoiLines,
    ::testing::Values(
        LineCase{"point", "9.189982,45.464203,Duomo", PoiLineKind::Point, "9.189982", "45.464203", "Duomo"},
        LineCase{"blanks around every field and a CR", " 9.1 ,\t45.4 ,  Car park \r", PoiLineKind::Point, "9.1",
                 "45.4", "Car park"},
        LineCase{"commas inside the description", "12.5,41.9,Rome, Colosseum, east gate", PoiLineKind::Point, "12.5",
                 "41.9", "Rome, Colosseum, east gate"},
        LineCase{"limits pass", "-180,90,Corner", PoiLineKind::Point, "-180", "90", "Corner"},
        LineCase{"one coordinate zero passes", "0,45,Meridian", PoiLineKind::Point, "0", "45", "Meridian"},
        LineCase{"exponent", "1e1,4.5E1,Ten", PoiLineKind::Point, "1e1", "4.5E1", "Ten"},
        LineCase{"empty", "", PoiLineKind::Blank, "", "", ""},
        LineCase{"blanks only", " \t \r", PoiLineKind::Blank, "", "", ""},
        LineCase{"comment", ";9.1,45.4,Old", PoiLineKind::Comment, "", "", ""},
        LineCase{"indented comment", "   ; note", PoiLineKind::Comment, "", "", ""},
        LineCase{"no comma", "9.1 45.4 Car", PoiLineKind::MissingFields, "", "", ""},
        LineCase{"one comma", "9.1,45.4", PoiLineKind::MissingFields, "", "", ""},
        LineCase{"longitude not a number", "east,45.4,Car", PoiLineKind::NotANumber, "", "", ""},
        LineCase{"latitude empty", "9.1, ,Car", PoiLineKind::NotANumber, "", "", ""},
        LineCase{"hex", "0x10,45,Car", PoiLineKind::NotANumber, "", "", ""},
        LineCase{"number with a unit", "9.1,45.4N,Car", PoiLineKind::NotANumber, "", "", ""},
        LineCase{"both zero", "0,0.0,Nowhere", PoiLineKind::ZeroPosition, "", "", ""},
        LineCase{"latitude beyond 90", "9.1,90.0001,North", PoiLineKind::OutOfRange, "", "", ""},
        LineCase{"longitude beyond -180", "-180.5,45,West", PoiLineKind::OutOfRange, "", "", ""},
        LineCase{"digits only", "9,455,Far", PoiLineKind::OutOfRange, "", "", ""},
        LineCase{"an empty name is the store's to refuse", "9.1,45.4,", PoiLineKind::Point, "9.1", "45.4", ""},
        LineCase{"a name with = likewise", "9.1,45.4, a=b ", PoiLineKind::Point, "9.1", "45.4", "a=b"},
        LineCase{"too long", "9.1,45.4," + std::string(kMaxPoiLineBytes, 'x'), PoiLineKind::TooLong, "", "", ""}));

TEST(PoiText, LineEndsAndAByteOrderMark)
{
    NumberFormat = TNumberFormat{};
    std::vector<NewFavorite> points;
    PoiImportResult result;
    ReadPoiText("\xEF\xBB\xBF" "9.1,45.1,Home\r\n9.2,45.2,CAR\r\r9.3,x,home\n9.4,45.4,Work", points, result);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].name, "Home");
    EXPECT_EQ(points[0].lonText, "9.1");
    EXPECT_EQ(points[0].latText, "45.1");
    EXPECT_EQ(points[1].name, "CAR");
    EXPECT_EQ(points[2].name, "Work");
    EXPECT_EQ(result.notANumber, 1);
    EXPECT_EQ(result.Skipped(), 1);
}

TEST(PoiText, ReadUnderACommaDecimalLocale)
{
    // The file's decimals are points whatever the locale: the comma separates fields.
    NumberFormat.DecimalSeparator = ',';
    NumberFormat.ThousandSeparator = '.';
    const PoiLine line = ReadPoiLine("9.189982,45.464203,Duomo");
    NumberFormat = TNumberFormat{};
    EXPECT_EQ(line.kind, PoiLineKind::Point);
    EXPECT_EQ(line.longitude, "9.189982");
    EXPECT_EQ(line.latitude, "45.464203");
}

class PoiImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        NumberFormat = TNumberFormat{};
        std::string pattern = (fs::temp_directory_path() / "qm-poi-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        settings = folder / "settings.ini";
    }
    void TearDown() override { fs::remove_all(folder); }

    void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The program's own way of naming its settings file.
    std::string SettingsName() const { return folder.string() + "\\settings.ini"; }

    fs::path folder;
    fs::path settings;
};

const char kSettings[] =
    "[settaggi]\r\ncomport=7\r\n\r\n[favorites]\r\n; kept as it is\r\nCar=9.1;45.1\r\n\r\n[positions]\r\nlatitude=45.5\r\n";

TEST_F(PoiImport, FixtureFileCountsEveryReasonAndWritesTheSettingsFileOnce)
{
    Write(settings, kSettings);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

    const PoiImportResult result = ImportPoiFiles({QM_TEST_POI_DIR "/points.txt"}, SettingsName());

    EXPECT_EQ(result.imported, 4);
    EXPECT_EQ(result.notANumber, 2);
    EXPECT_EQ(result.zeroPosition, 1);
    EXPECT_EQ(result.outOfRange, 2);
    EXPECT_EQ(result.nameTaken, 2);  // "duomo" after "Duomo", and "CAR" against the stored "Car"
    EXPECT_EQ(result.badName, 3);
    EXPECT_EQ(result.missingFields, 1);
    EXPECT_EQ(result.tooLong, 0);
    EXPECT_EQ(result.Skipped(), 11);
    EXPECT_TRUE(result.unreadableFiles.empty());

    EXPECT_EQ(Read(settings),
              "[settaggi]\r\ncomport=7\r\n\r\n[favorites]\r\n; kept as it is\r\nCar=9.1;45.1\r\n"
              "Duomo=9.189982;45.464203\r\nGalleria Vittorio Emanuele II=9.1915;45.4641\r\n"
              "South pole corner=-180;-90\r\nRome, Colosseum area=12.4964;41.9028\r\n\r\n"
              "[positions]\r\nlatitude=45.5\r\n");

    // One new file renamed into place, whatever the number of points.
    int renames = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::string(event->name) == "settings.ini")
                ++renames;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(renames, 1);

    // The favourites read back as the store reads them.
    TIniFile ini(SettingsName());
    StringArray names;
    ini.ReadSection("favorites", names);
    EXPECT_EQ(names, (StringArray{"Car", "Duomo", "Galleria Vittorio Emanuele II", "South pole corner",
                                  "Rome, Colosseum area"}));
    EXPECT_EQ(ini.ReadString("favorites", "rome, colosseum AREA", ""), "12.4964;41.9028");
}

TEST_F(PoiImport, SeveralFilesNamesCheckedAcrossThemAndUnreadableOnesListed)
{
    Write(folder / "a.txt", "9.1,45.1,Home\n");
    Write(folder / "b.txt", "9.2,45.2,HOME\n9.3,45.3,Shop\n9.4,45.4,[Bar]\n");
    fs::create_directory(folder / "dir.txt");
    const std::string missing = (folder / "missing.txt").string();
    const PoiImportResult result = ImportPoiFiles(
        {(folder / "a.txt").string(), missing, (folder / "b.txt").string(), (folder / "dir.txt").string()},
        SettingsName());
    EXPECT_EQ(result.imported, 2);
    EXPECT_EQ(result.nameTaken, 1);
    EXPECT_EQ(result.badName, 1);  // "[" could read as a section line
    EXPECT_EQ(result.unreadableFiles, (std::vector<std::string>{missing, (folder / "dir.txt").string()}));
    EXPECT_EQ(Read(settings), "[favorites]\r\nHome=9.1;45.1\r\nShop=9.3;45.3\r\n");
}

TEST_F(PoiImport, NothingAcceptedLeavesTheSettingsFileUntouched)
{
    Write(settings, "[favorites]\nCar = 9.1;45.1\n");
    Write(folder / "p.txt", "; only comments\n\n9.1,45.1,car\nabc,1,x\n");
    const PoiImportResult result = ImportPoiFiles({(folder / "p.txt").string()}, SettingsName());
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.Skipped(), 2);
    EXPECT_EQ(Read(settings), "[favorites]\nCar = 9.1;45.1\n");
}

TEST_F(PoiImport, OversizedFileIsNotRead)
{
    std::string big = "9.1,45.1,Home\n";
    big.resize(kMaxPoiFileBytes + 1, '\n');
    Write(folder / "big.txt", big);
    const PoiImportResult result = ImportPoiFiles({(folder / "big.txt").string()}, SettingsName());
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.unreadableFiles.size(), 1u);
    EXPECT_FALSE(fs::exists(settings));
}

TEST(PoiText, EveryEncodingAWindowsEditorSavesGivesUtf8Names)
{
    auto utf16 = [](const std::u16string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : text) {
            const char high = static_cast<char>(u >> 8);
            const char low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::u16string line = u"9.5,45.5,Citt\u00E0 \u20AC \U0001F600\r\n12.5,41.9,Roma\r\n";
    const std::string expected = "Citt\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const std::vector<Case> cases = {
        {"UTF-8", "9.5,45.5," + expected + "\r\n12.5,41.9,Roma\r\n"},
        {"UTF-8 with a byte order mark", std::string("\xEF\xBB\xBF") + "9.5,45.5," + expected + "\r\n12.5,41.9,Roma\r\n"},
        {"UTF-16 little endian", utf16(line, false)},
        {"UTF-16 big endian", utf16(line, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NewFavorite> points;
        PoiImportResult result;
        ReadPoiText(c.bytes, points, result);
        EXPECT_EQ(result.Skipped(), 0);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].name, expected);
        EXPECT_EQ(points[0].lonText, "9.5");
        EXPECT_EQ(points[0].latText, "45.5");
        EXPECT_EQ(points[1].name, "Roma");
    }

    // Windows-1252 (no emoji there): a text that is not UTF-8.
    std::vector<NewFavorite> points;
    PoiImportResult result;
    ReadPoiText("9.5,45.5,Citt\xE0 \x80 \x93x\x94\n", points, result);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].name, "Citt\xC3\xA0 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
    // Broken UTF-8 forms are not UTF-8 either: each byte is a character.
    EXPECT_EQ(PoiTextAsUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");       // overlong "/"
    EXPECT_EQ(PoiTextAsUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // a surrogate
    EXPECT_EQ(PoiTextAsUtf8("a\xC3"), "a\xC3\x83");                   // cut short
    EXPECT_EQ(PoiTextAsUtf8("\xEF\xBB\xBF" "Citt\xE0"), "Citt\xC3\xA0");  // a mark before Windows-1252
    // A lone surrogate in UTF-16 is a replacement character; an odd last byte goes.
    EXPECT_EQ(PoiTextAsUtf8(std::string("\xFF\xFE\x00\xD8\x41\x00\x42", 7)), "\xEF\xBF\xBD" "A");
}

}  // namespace


// Many more keys than the settings index starts with, into a file that does
// not exist yet: every point reads back.
TEST_F(PoiImport, AHundredPointsIntoAnEmptySettingsFileAllReadBack)
{
    constexpr int kPoints = 100;
    std::string points;
    for (int i = 0; i < kPoints; ++i)
        points += "9." + std::to_string(100 + i) + ",45." + std::to_string(100 + i) + ",Place " + std::to_string(i) + "\n";
    Write(folder / "p.txt", points);
    const PoiImportResult result = ImportPoiFiles({(folder / "p.txt").string()}, SettingsName());
    EXPECT_EQ(result.imported, kPoints);
    const TIniFile ini(SettingsName());
    StringArray names;
    ini.ReadSection("favorites", names);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kPoints));
    for (int i = 0; i < kPoints; ++i) {
        const std::string name = "Place " + std::to_string(i);
        EXPECT_EQ(names[static_cast<std::size_t>(i)], name);
        EXPECT_EQ(ini.ReadString("favorites", name, "<absent>"),
                  "9." + std::to_string(100 + i) + ";45." + std::to_string(100 + i));
    }
}

// Points that would make the settings file larger than the reader takes (the
// next start would show no favourites at all): refused whole before anything
// is written, with a message in both languages.
TEST_F(PoiImport, AnImportThatWouldOutgrowTheSettingsFileIsRefusedWhole)
{
    const std::string head = "[settaggi]\r\nenglish=1\r\n\r\n[favorites]\r\nCar=9.1;45.1\r\n;";
    const std::string old = head + std::string(kMaxSettingsFileBytes - head.size() - 2 - 30, 'x') + "\r\n";
    Write(settings, old);
    Write(folder / "p.txt", "9.2,45.2,Shop\n9.3,45.3,Bar\n9.4,45.4,Home\n");  // 45 bytes of favourites
    const PoiImportResult result = ImportPoiFiles({(folder / "p.txt").string()}, SettingsName());
    EXPECT_TRUE(result.outgrown);
    EXPECT_EQ(result.refused, 3);
    EXPECT_EQ(result.imported, 0);
    EXPECT_TRUE(Read(settings) == old) << "the settings file changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "something left beside it";
    EXPECT_EQ(PoiImportReport(result, true),
              "Nothing imported: with the 3 points read the favourites would outgrow the settings file (at most "
              "64 MiB), which could then no longer be read.");
    EXPECT_EQ(PoiImportReport(result, false),
              "Nessun punto importato: con i 3 punti letti i preferiti supererebbero la dimensione del file delle "
              "impostazioni (al massimo 64 MiB), che non si potrebbe piu' leggere.");
}

// ---------------------------------------------------------------------------
// The refusal of an import that would outgrow the settings file comes before
// the work of adding it: with the whole file already in memory, adding it
// makes an edited copy of it and then its new text, two more of its size.
// In a process with memory for reading the file and little more, the import
// is still refused whole, with nothing written; were the refusal left to the
// write (which checks the size of the text it built), the process would run
// out of memory first and the import fail instead of being refused.

namespace {

// The process's data memory now (brk and private mappings), in bytes.
std::size_t DataBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

}  // namespace

TEST_F(PoiImport, AnImportThatWouldOutgrowTheSettingsFileIsRefusedBeforeItIsBuilt)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory would not fit under the cap";
#endif
    const std::string head = "[settaggi]\r\nenglish=1\r\n\r\n[favorites]\r\nCar=9.1;45.1\r\n;";
    const std::string old = head + std::string(kMaxSettingsFileBytes - head.size() - 2 - 30, 'x') + "\r\n";
    Write(settings, old);
    Write(folder / "p.txt", "9.2,45.2,Shop\n9.3,45.3,Bar\n9.4,45.4,Home\n");
    const std::string poi = (folder / "p.txt").string();
    const std::string settingsName = SettingsName();

    const int code = RunInChild([&] {
        // At its peak, reading takes four times the file's size (its text, a
        // line cut from it and trimmed, the document). A quarter of its size
        // more is left; adding the points would need at least half its size
        // more than reading.
        const std::size_t budget = kMaxSettingsFileBytes * 17 / 4;
        struct rlimit memory {};
        memory.rlim_cur = memory.rlim_max = DataBytes() + budget;
        ::setrlimit(RLIMIT_DATA, &memory);
        try {
            const PoiImportResult result = ImportPoiFiles({poi}, settingsName);
            return result.outgrown && result.refused == 3 && result.imported == 0 ? 0 : 1;
        } catch (...) {
            return 2;
        }
    });
    EXPECT_EQ(code, 0) << "1: not refused; 2: the import failed (out of memory?); -1: died";
    EXPECT_TRUE(Read(settings) == old) << "the settings file changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "something left beside it";
}
