// The favourites store on a real settings file and real photo files in a
// temporary program folder; erases go through the fake file service so that
// one can be made to fail.
#include "favorites/favorites_store.h"
#include "favorites/photo_files.h"
#include "platform/fake_file_service.h"
#include "platform/file_write_lock.h"
#include "platform/replace_file.h"
#include "platform/program_folder.h"
#include "tests/support/as_ordinary_user.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <system_error>
#include <random>
#include <set>
#include <vector>

namespace fs = std::filesystem;

// A kill at an exact moment of a file's replacement. This program's rename()
// stands in for the system's (the writers are linked into it): once armed,
// the process dies (kill -9) just before or just after the rename that gives a
// file a name ending in killName. Unarmed, it only renames.
namespace {
const char* killName = nullptr;
bool killAfterRename = false;
}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto system = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const std::size_t length = killName != nullptr ? std::strlen(killName) : 0;
    const std::size_t toLength = std::strlen(to);
    const bool armed = length != 0 && toLength >= length && std::strcmp(to + toLength - length, killName) == 0;
    if (armed && !killAfterRename)
        ::kill(::getpid(), SIGKILL);
    const int result = system(from, to);
    if (armed)
        ::kill(::getpid(), SIGKILL);
    return result;
}

namespace {

using platform::FakeFileService;

class FavoritesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-favorites-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder / "shoots");
        platform::SetProgramFolderForTesting(folder.string());
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        fs::remove_all(folder);
    }

    std::string SettingsName() const { return folder.string() + "/settings.ini"; }
    void Store(const std::string& text) const { std::ofstream(folder / "settings.ini", std::ios::binary) << text; }
    std::string Stored() const
    {
        std::ifstream in(folder / "settings.ini", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A photo file of the given texts and extension.
    void Photo(const std::string& lat, const std::string& lon, const std::string& ext) const
    {
        std::ofstream(platform::ToLinuxPath(PhotoBaseName(lat, lon) + ext)) << "photo";
    }
    bool HasPhoto(const std::string& lat, const std::string& lon, const std::string& ext) const
    {
        return fs::exists(platform::ToLinuxPath(PhotoBaseName(lat, lon) + ext));
    }
    // The files of the photo folder that belong to a delete's note: the note
    // itself and the temporary files it is written through.
    std::vector<std::string> NoteFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder / "shoots"))
            if (entry.path().filename().string().rfind(".photos-to-erase", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder;
    platform::ScopedFakeFileService fake{FakeFileService::Files::Real};
};

TEST_F(FavoritesStoreTest, TheListShowsEachNamedFavouriteOnce)
{
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no settings file
        std::optional<StringArray> names;
    };
    const std::vector<Case> cases = {
        {"no settings file", std::nullopt, std::nullopt},
        {"no section", "[settaggi]\r\nlang=1\r\n", std::nullopt},
        {"only comments", "[favorites]\r\n; Car=9.1;45.4\r\n;x\r\n", std::nullopt},
        {"file order", "[favorites]\r\nHome=1;2\r\nCar=9.1;45.4\r\n", StringArray{"Home", "Car"}},
        {"comments skipped", "[favorites]\r\n;note\r\nHome=1;2\r\n; Car=3;4\r\n", StringArray{"Home"}},
        {"names differing in case: the first", "[favorites]\r\nCar=1;2\r\nHome=3;4\r\ncAR=5;6\r\n",
         StringArray{"Car", "Home"}},
        {"the same name twice", "[favorites]\r\nCar=1;2\r\nCar=5;6\r\n", StringArray{"Car"}},
        {"a line without =", "[favorites]\r\nOrphan line\r\nCar=1;2\r\n", StringArray{"Car"}},
        {"an empty name", "[favorites]\r\n=1;2\r\nCar=1;2\r\n", StringArray{"Car"}},
        {"nothing with a name", "[favorites]\r\nOrphan line\r\n", StringArray{}},
        {"section name in any case", "[FAVORITES]\r\nCar=1;2\r\n", StringArray{"Car"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "settings.ini");
        if (c.file)
            Store(*c.file);
        const TIniFile ini(SettingsName());
        EXPECT_EQ(FavoriteNames(ini), c.names);
    }
}

TEST(FavoriteValue, TwoElementsOrNoPosition)
{
    struct Case {
        std::string value;
        bool hasPosition;
        std::string lon, lat;
    };
    const std::vector<Case> cases = {
        {"9.189982;45.464203", true, "9.189982", "45.464203"},
        {"9.1;45.4;extra;more", true, "9.1", "45.4"},  // the first two are used
        {"9,1;45,4", true, "9,1", "45,4"},
        {";45.4", true, "", "45.4"},
        {"", false, "", ""},
        {"9.1", false, "", ""},        // no second element
        {"9.1;", false, "", ""},       // the trailing empty piece is dropped
        {";", false, "", ""},
    };
    for (const Case& c : cases) {
        const FavoriteValue decoded = DecodeFavoriteValue(c.value);
        EXPECT_EQ(decoded.hasPosition, c.hasPosition) << c.value;
        EXPECT_EQ(decoded.lonText, c.lon) << c.value;
        EXPECT_EQ(decoded.latText, c.lat) << c.value;
        EXPECT_EQ(decoded.value, c.value);
        if (!c.hasPosition) {
            EXPECT_EQ(decoded.PhotoBase(), "") << c.value;
        }
    }
}

TEST_F(FavoritesStoreTest, DecodingReadsTheFirstLineOfANameAndDropsQuotes)
{
    Store("[favorites]\r\nCar=\"9.189982;45.464203\"\r\ncar=1;2\r\nOne=9.1\r\n");
    const TIniFile ini(SettingsName());
    const FavoriteValue car = DecodeFavorite(ini, "CAR");
    EXPECT_TRUE(car.hasPosition);
    EXPECT_EQ(car.value, "9.189982;45.464203");
    EXPECT_EQ(car.PhotoBase(), PhotoBaseName("45.464203", "9.189982"));  // latitude first
    EXPECT_FALSE(DecodeFavorite(ini, "One").hasPosition);
    EXPECT_FALSE(DecodeFavorite(ini, "Missing").hasPosition);
    EXPECT_EQ(DecodeFavorite(ini, "Missing").value, "");
}

TEST_F(FavoritesStoreTest, PhotoInUseComparesWholeBaseNamesExactly)
{
    Store("[favorites]\r\nEmpty=\r\nOne=9.1\r\nCar=9.189982;45.464203\r\n");
    const TIniFile ini(SettingsName());
    const StringArray names = *FavoriteNames(ini);
    const std::string base = PhotoBaseName("45.464203", "9.189982");
    EXPECT_TRUE(PhotoInUse(ini, names, base));
    EXPECT_TRUE(PhotoInUse(ini, names, PhotoBaseName("45,4642031", "9,189982")));  // same keys
    std::string upper = base;
    upper.replace(upper.find("shoots"), 6, "SHOOTS");
    EXPECT_FALSE(PhotoInUse(ini, names, upper));
    EXPECT_FALSE(PhotoInUse(ini, names, PhotoBaseName("45.5", "9.1")));
    EXPECT_FALSE(PhotoInUse(ini, names, ""));
    EXPECT_FALSE(PhotoInUse(ini, StringArray{}, base));
}

TEST_F(FavoritesStoreTest, ASharedPhotoStaysUntilItsLastFavouriteGoes)
{
    Store("[settaggi]\r\nlang=1\r\n\r\n[favorites]\r\n; my places\r\nCar=9.189982;45.464203\r\n"
          "Parking=9,189982;45,4642031\r\n");
    Photo("45.464203", "9.189982", ".jpg");
    Photo("45.464203", "9.189982", ".png");
    StringArray names;
    {
        TIniFile ini(SettingsName());
        names = *FavoriteNames(ini);
        RemoveFavorite(ini, names, 0);
    }
    EXPECT_EQ(names, StringArray{"Parking"});
    EXPECT_TRUE(HasPhoto("45.464203", "9.189982", ".jpg"));
    EXPECT_TRUE(HasPhoto("45.464203", "9.189982", ".png"));
    {
        TIniFile ini(SettingsName());
        RemoveFavorite(ini, names, 0);
    }
    EXPECT_EQ(names, StringArray{});
    EXPECT_FALSE(HasPhoto("45.464203", "9.189982", ".jpg"));
    EXPECT_FALSE(HasPhoto("45.464203", "9.189982", ".png"));
    // The last favourite took the section with it, its comment too.
    EXPECT_EQ(Stored(), "[settaggi]\r\nlang=1\r\n\r\n");
}

TEST_F(FavoritesStoreTest, DeletingTheListedSpellingRevealsTheOtherOne)
{
    Store("[favorites]\r\nCar=1.5;2.5\r\nHome=3;4\r\ncar=5.5;6.5\r\n");
    Photo("2.5", "1.5", ".gif");
    Photo("6.5", "5.5", ".gif");
    TIniFile ini(SettingsName());
    StringArray names = *FavoriteNames(ini);
    ASSERT_EQ(names, (StringArray{"Car", "Home"}));
    RemoveFavorite(ini, names, 0);
    EXPECT_EQ(names, (StringArray{"Home", "car"}));
    EXPECT_FALSE(HasPhoto("2.5", "1.5", ".gif"));  // the first line's photo, no other
    EXPECT_TRUE(HasPhoto("6.5", "5.5", ".gif"));
    EXPECT_EQ(Stored(), "[favorites]\r\nHome=3;4\r\ncar=5.5;6.5\r\n");
}

TEST_F(FavoritesStoreTest, AFavouriteWithoutAPositionLosesOnlyItsKey)
{
    Store("[favorites]\r\nOne=9.1\r\nCar=9.1;45.5\r\n");
    Photo("45.5", "9.1", ".jpg");
    TIniFile ini(SettingsName());
    StringArray names = *FavoriteNames(ini);
    RemoveFavorite(ini, names, 0);
    EXPECT_EQ(names, StringArray{"Car"});
    EXPECT_TRUE(fake.service.EraseAttempts().empty());
    EXPECT_FALSE(DeleteFavoritePhoto(ini, "Missing"));
    EXPECT_TRUE(fake.service.EraseAttempts().empty());
}

TEST_F(FavoritesStoreTest, AFailedPhotoEraseEndsTheDeleteWhereItStands)
{
    Store("[favorites]\r\nCar=9.1;45.5\r\nHome=3;4\r\n");
    Photo("45.5", "9.1", ".jpg");
    Photo("45.5", "9.1", ".bmp");
    fake.service.eraseErrors[platform::ToLinuxPath(PhotoBaseName("45.5", "9.1") + ".jpg")] = EBUSY;
    TIniFile ini(SettingsName());
    StringArray names = *FavoriteNames(ini);
    EXPECT_THROW(RemoveFavorite(ini, names, 0), EInOutError);
    EXPECT_EQ(names, StringArray{"Home"});  // the key had gone already
    EXPECT_EQ(Stored(), "[favorites]\r\nHome=3;4\r\n");
    EXPECT_TRUE(HasPhoto("45.5", "9.1", ".bmp"));  // never tried
}

TEST_F(FavoritesStoreTest, DeleteAllTakesEveryLineAndEveryPhoto)
{
    Store("[favorites]\r\nCar=1.5;2.5\r\nOrphan line\r\nOne=9.1\r\ncar=5.5;6.5\r\nTarget=7;8\r\n");
    Photo("2.5", "1.5", ".jpg");
    Photo("6.5", "5.5", ".jpeg");
    Photo("8", "7", ".png");  // also the main window's target: it goes all the same
    TIniFile ini(SettingsName());
    StringArray names = *FavoriteNames(ini);
    ASSERT_EQ(names, (StringArray{"Car", "One", "Target"}));
    RemoveAllFavorites(ini, names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(HasPhoto("2.5", "1.5", ".jpg"));
    EXPECT_FALSE(HasPhoto("6.5", "5.5", ".jpeg"));
    EXPECT_FALSE(HasPhoto("8", "7", ".png"));
    // A line without a name is nobody's to delete.
    EXPECT_EQ(Stored(), "[favorites]\r\nOrphan line\r\n");
    EXPECT_EQ(FavoriteNames(TIniFile(SettingsName())), StringArray{});
}

TEST_F(FavoritesStoreTest, DeleteAllStopsAtAFailedEraseWithTheListKept)
{
    Store("[favorites]\r\nA=1;2\r\nB=3;4\r\n");
    Photo("2", "1", ".jpg");
    Photo("4", "3", ".jpg");
    fake.service.eraseErrors[platform::ToLinuxPath(PhotoBaseName("4", "3") + ".jpg")] = EBUSY;
    TIniFile ini(SettingsName());
    StringArray names = *FavoriteNames(ini);
    EXPECT_THROW(RemoveAllFavorites(ini, names), EInOutError);
    EXPECT_EQ(names, (StringArray{"A", "B"}));
    EXPECT_EQ(Stored(), "[favorites]\r\nB=3;4\r\n");
    EXPECT_FALSE(HasPhoto("2", "1", ".jpg"));
}

TEST_F(FavoritesStoreTest, DeletingAFavouritesPhotoKeepsTheFavourite)
{
    Store("[favorites]\r\nCar=9.1;45.5\r\n");
    Photo("45.5", "9.1", ".jpg");
    Photo("45.5", "9.1", ".gif");
    const TIniFile ini(SettingsName());
    EXPECT_TRUE(DeleteFavoritePhoto(ini, "car"));
    EXPECT_FALSE(HasPhoto("45.5", "9.1", ".jpg"));
    EXPECT_FALSE(HasPhoto("45.5", "9.1", ".gif"));
    EXPECT_EQ(Stored(), "[favorites]\r\nCar=9.1;45.5\r\n");
}

TEST_F(FavoritesStoreTest, NamingRules)
{
    Store("[favorites]\r\nCar=1;2\r\n; Home=3;4\r\n");
    const TIniFile ini(SettingsName());
    struct Case {
        std::string name;
        FavoriteNameFault fault;
    };
    const std::vector<Case> cases = {
        {"Trailhead", FavoriteNameFault::None},
        {"  Trailhead \t", FavoriteNameFault::None},  // taken trimmed
        {"Home", FavoriteNameFault::None},            // a comment is no name
        {"Caravan", FavoriteNameFault::None},
        {"", FavoriteNameFault::Empty},
        {" \t\r\n", FavoriteNameFault::Empty},
        {"a=b", FavoriteNameFault::HasEquals},
        {"=", FavoriteNameFault::HasEquals},
        {"two\nlines", FavoriteNameFault::HasLineBreak},
        {"two\rlines", FavoriteNameFault::HasLineBreak},
        {";Comment", FavoriteNameFault::StartsWithSemicolon},
        {" ;Comment", FavoriteNameFault::StartsWithSemicolon},
        {"[section]", FavoriteNameFault::StartsWithBracket},
        {"Car", FavoriteNameFault::Taken},
        {"cAR", FavoriteNameFault::Taken},
        {" CAR ", FavoriteNameFault::Taken},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavoriteNameProblem(c.name, ini), c.fault) << "\"" << c.name << "\"";
    EXPECT_EQ(FavoriteNameProblem("car", StringArray{"Home"}), FavoriteNameFault::None);
    EXPECT_EQ(FavoriteNameProblem("home", StringArray{"Home"}), FavoriteNameFault::Taken);
}

TEST_F(FavoritesStoreTest, AddingSeveralKeepsEveryOtherLineAndChecksEachName)
{
    const std::string before = "[settaggi]\r\nlang=1\r\n\r\n[favorites]\r\n; mine\r\nCar=1;2\r\n\r\n[positions]\r\nlat=3\r\n";
    Store(before);
    const std::vector<NewFavorite> entries = {
        {" Trailhead ", " 9.5 ", " 45.5 "},
        {"car", "1", "2"},           // taken in another letter case
        {"Bench", "9,25", "45,75"},
        {"bench", "3", "4"},         // taken by the entry before
        {";x", "3", "4"},
        {"Hut", "", "4"},            // no longitude
        {"Lake", "3;4", "5"},        // a text that would add an element
    };
    const std::vector<AddOutcome> outcomes = AddFavorites(SettingsName(), entries);
    ASSERT_EQ(outcomes.size(), entries.size());
    const std::vector<bool> added = {true, false, true, false, false, false, false};
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(outcomes[i].added, added[i]) << entries[i].name;
    EXPECT_EQ(outcomes[1].nameFault, FavoriteNameFault::Taken);
    EXPECT_EQ(outcomes[3].nameFault, FavoriteNameFault::Taken);
    EXPECT_EQ(outcomes[4].nameFault, FavoriteNameFault::StartsWithSemicolon);
    EXPECT_TRUE(outcomes[5].badTexts);
    EXPECT_TRUE(outcomes[6].badTexts);
    EXPECT_EQ(Stored(), "[settaggi]\r\nlang=1\r\n\r\n[favorites]\r\n; mine\r\nCar=1;2\r\nTrailhead=9.5;45.5\r\n"
                        "Bench=9,25;45,75\r\n\r\n[positions]\r\nlat=3\r\n");

    const TIniFile ini(SettingsName());
    EXPECT_EQ(FavoriteNames(ini), (StringArray{"Car", "Trailhead", "Bench"}));
    const FavoriteValue trailhead = DecodeFavorite(ini, "Trailhead");
    EXPECT_EQ(trailhead.lonText, "9.5");
    EXPECT_EQ(trailhead.latText, "45.5");
}

TEST_F(FavoritesStoreTest, AddingMakesTheSectionAndFileAndWritesNothingForNothing)
{
    AddFavorites(SettingsName(), {{"=bad", "1", "2"}});
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));
    const std::vector<AddOutcome> outcomes = AddFavorites(SettingsName(), {{"Car", "9.1", "45.5"}});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].added);
    EXPECT_EQ(Stored(), "[favorites]\r\nCar=9.1;45.5\r\n");

    // Every rewrite puts a new file in place; with nothing to add the old one stays.
    struct stat before {};
    ASSERT_EQ(::stat((folder / "settings.ini").c_str(), &before), 0);
    AddFavorites(SettingsName(), {{"CAR", "1", "2"}});
    struct stat after {};
    ASSERT_EQ(::stat((folder / "settings.ini").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(Stored(), "[favorites]\r\nCar=9.1;45.5\r\n");
}

TEST_F(FavoritesStoreTest, AnUnreadableSettingsFileAddsNothing)
{
    fs::create_directory(folder / "settings.ini");  // not a file
    EXPECT_THROW(AddFavorites(SettingsName(), {{"Car", "9.1", "45.5"}}), EIniFileError);
    EXPECT_TRUE(fs::is_directory(folder / "settings.ini"));
}

// A photo folder the user cannot write: the delete stops before anything
// changes, and the message names the photo folder's note, not the settings file.
TEST_F(FavoritesStoreTest, ANoteThatCannotBeWrittenStopsTheDeleteAndSaysWhichFile)
{
    Store("[favorites]\r\nCar=9.1;45.5\r\nHome=3;4\r\n");
    Photo("45.5", "9.1", ".jpg");
    const std::string before = Stored();
    // The ordinary user reaches every file but cannot write in the photo folder.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / "settings.ini", fs::perms::all);
    fs::permissions(folder / "shoots", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const fs::path saidFile = folder / "said.txt";
    const int result = RunAsOrdinaryUser([&] {
        TIniFile ini(SettingsName());
        StringArray names = *FavoriteNames(ini);
        try {
            RemoveFavorite(ini, names, 0);
        } catch (const EIniFileError& error) {
            std::ofstream(saidFile) << error.what();
            return 0;
        }
        return 1;
    });
    fs::permissions(folder / "shoots", fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(result, 0) << "the delete went through";
    std::ifstream in(saidFile);
    std::string said;
    std::getline(in, said);
    const std::string note = (folder / "shoots" / ".photos-to-erase").string();
    EXPECT_EQ(said, "Cannot write the note of the photos to erase in the photo folder \"" + note +
                        "\": " + std::generic_category().message(EACCES));
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(HasPhoto("45.5", "9.1", ".jpg"));
    EXPECT_TRUE(NoteFiles().empty());
}

// Erases as the system does, but the process dies (kill -9) just before
// erase number killAt.
class DyingFileService final : public platform::FileService {
public:
    explicit DyingFileService(int killAt) : killAt_(killAt) {}
    std::uint32_t Attributes(const std::string& path, int& error) override { return real_.Attributes(path, error); }
    int Erase(const std::string& path) override
    {
        if (erases_++ == killAt_)
            ::kill(::getpid(), SIGKILL);
        return real_.Erase(path);
    }
    int Open(const platform::Launch& launch, std::function<void(bool ok)> ended) override
    {
        return real_.Open(launch, std::move(ended));
    }

private:
    platform::LinuxFileService real_;
    int killAt_;
    int erases_ = 0;
};

class FavoritesKillTest : public FavoritesStoreTest {
protected:
    static constexpr int kFavourites = 300;
    static std::string Lat(int i) { return "45." + std::to_string(1000 + i); }
    static std::string Lon(int i) { return "9." + std::to_string(1000 + i); }
    static constexpr const char* kExtensions[] = {".jpg", ".gif", ".png"};

    // kFavourites favourites, each with three photos.
    void Prepare()
    {
        std::string text = "[settaggi]\r\nenglish=1\r\n\r\n[favorites]\r\n";
        for (int i = 0; i < kFavourites; ++i)
            text += "Place" + std::to_string(i) + "=" + Lon(i) + ";" + Lat(i) + "\r\n";
        fs::remove_all(folder / "shoots");
        fs::create_directory(folder / "shoots");
        Store(text);
        for (int i = 0; i < kFavourites; ++i)
            for (const char* ext : kExtensions)
                Photo(Lat(i), Lon(i), ext);
    }

    // Runs the command in a child that dies at erase number killAt (never
    // when negative) or is killed by the parent after delayUs microseconds
    // (never when negative).
    void RunKilled(const std::function<void()>& command, int killAt, int delayUs)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DyingFileService dying(killAt);
            platform::SetFileService(&dying);
            try {
                command();
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(0);
        }
        if (delayUs >= 0) {
            ::usleep(static_cast<useconds_t>(delayUs));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    }

    // Runs the command in a child that dies just before or just after the
    // rename that puts a file named ...name in place; it must get there.
    void RunKilledAtRename(const std::function<void()>& command, const char* name, bool after)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            killName = name;
            killAfterRename = after;
            try {
                command();
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "never renamed " << name;
    }

    // After the next start (the list loaded): each favourite is there with
    // all its photos, or gone with all of them.
    void ExpectWholeOrGone(const std::string& trial)
    {
        const TIniFile ini(SettingsName());
        const std::optional<StringArray> names = FavoriteNames(ini);
        std::set<std::string> listed;
        if (names)
            listed.insert(names->begin(), names->end());
        for (int i = 0; i < kFavourites; ++i) {
            const bool kept = listed.count("Place" + std::to_string(i)) != 0;
            for (const char* ext : kExtensions)
                ASSERT_EQ(HasPhoto(Lat(i), Lon(i), ext), kept) << trial << ": Place" << i << ext;
        }
        // Neither the note nor half of one.
        EXPECT_EQ(NoteFiles(), std::vector<std::string>{}) << trial;
    }

    std::function<void()> removeOne = [this] {
        TIniFile ini(SettingsName());
        StringArray names = *FavoriteNames(ini);
        RemoveFavorite(ini, names, kFavourites / 2);
    };
    std::function<void()> removeAll = [this] {
        TIniFile ini(SettingsName());
        StringArray names = *FavoriteNames(ini);
        RemoveAllFavorites(ini, names);
    };
};

TEST_F(FavoritesKillTest, AKilledDeleteLeavesTheFavouriteWithItsPhotosOrNeither)
{
    // Killed before each erase in turn, and after the last one.
    for (int killAt = 0; killAt <= 3; ++killAt) {
        Prepare();
        RunKilled(removeOne, killAt, -1);
        ExpectWholeOrGone("one, killed at erase " + std::to_string(killAt));
    }
    for (int killAt : {0, 1, 4, 3 * kFavourites - 1}) {
        Prepare();
        RunKilled(removeAll, killAt, -1);
        ExpectWholeOrGone("all, killed at erase " + std::to_string(killAt));
    }
    // Killed at moments spread over the whole command (a whole one takes a
    // few milliseconds; a kill that comes late finds it finished).
    std::mt19937 random(12345);
    for (int trial = 0; trial < 30; ++trial) {
        const bool all = trial % 2 == 1;
        const int delay = std::uniform_int_distribution<int>(0, all ? 40000 : 8000)(random);
        Prepare();
        RunKilled(all ? removeAll : removeOne, -1, delay);
        ExpectWholeOrGone(std::string(all ? "all" : "one") + ", killed after " + std::to_string(delay) + " us");
    }
}

// Killed at each rename of a delete, just before it and just after it: the
// note's, then the settings file's. A kill before the note's rename leaves
// half a note (its temporary file), which the next listing removes.
TEST_F(FavoritesKillTest, AKillAtEachRenameLeavesTheFavouriteWithItsPhotosOrNeitherAndNoHalfNote)
{
    for (const bool all : {false, true}) {
        for (const char* renamed : {"/.photos-to-erase", "/settings.ini"}) {
            for (const bool after : {false, true}) {
                const std::string trial = std::string(all ? "all" : "one") + ", killed " +
                                          (after ? "after" : "before") + " the rename to " + renamed;
                Prepare();
                RunKilledAtRename(all ? removeAll : removeOne, renamed, after);
                if (std::string(renamed) == "/.photos-to-erase" && !after) {
                    const std::vector<std::string> left = NoteFiles();
                    ASSERT_EQ(left.size(), 1u) << trial;
                    EXPECT_EQ(left[0].rfind(".photos-to-erase.tmp-", 0), 0u) << trial;
                }
                ExpectWholeOrGone(trial);
            }
        }
    }
}

}  // namespace

namespace {

// Starts work in a child process that waits until the gate (a pipe) opens,
// when the parent closes its end; gives its pid.
pid_t StartBehindGate(const int gate[2], const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::close(gate[1]);
    char c = 0;
    while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
    }
    EndChildWith(work, 98);
}

}  // namespace

// Two copies of the program on one program folder (one per display) change
// the favourites at the same time, one at a time each, as users do: two add
// 150 favourites each, a third deletes 150 others and switches the language
// at each step. Every change of every copy is in the file at the end.
TEST_F(FavoritesStoreTest, CopiesChangingTheFileAtOnceLoseNothing)
{
    constexpr int kEach = 150;
    std::string text = "[settaggi]\r\nenglish=0\r\n\r\n[favorites]\r\n";
    for (int i = 0; i < kEach; ++i)
        text += "Old " + std::to_string(i) + "=9." + std::to_string(i + 1) + ";44.5\r\n";
    Store(text);
    const std::string settings = SettingsName();

    auto adder = [&](const std::string& prefix) {
        return [&settings, prefix] {
            int failed = 0;
            for (int i = 0; i < kEach; ++i) {
                const NewFavorite favorite{prefix + std::to_string(i), "9." + std::to_string(i + 1), "46.5"};
                failed += AddFavorites(settings, {favorite}).at(0).added ? 0 : 1;
            }
            return failed;
        };
    };
    auto deleter = [&settings] {
        int failed = 0;
        for (int i = 0; i < kEach; ++i) {
            TIniFile ini(settings);
            StringArray names = FavoriteNames(ini).value_or(StringArray{});
            const auto found = std::find(names.begin(), names.end(), "Old " + std::to_string(i));
            if (found == names.end()) {
                ++failed;
                continue;
            }
            RemoveFavorite(ini, names, static_cast<std::size_t>(found - names.begin()));
            TIniFile(settings).WriteBool("settaggi", "english", i % 2 == 0);
        }
        return failed;
    };

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children = {StartBehindGate(gate, adder("First ")), StartBehindGate(gate, adder("Second ")),
                                   StartBehindGate(gate, deleter)};
    ::close(gate[0]);
    ::close(gate[1]);  // all three start together
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a copy saw a change fail or a favourite missing: " << status;
    }

    const TIniFile ini(settings);
    const StringArray names = FavoriteNames(ini).value_or(StringArray{});
    std::set<std::string> expected;
    for (int i = 0; i < kEach; ++i)
        expected.insert({"First " + std::to_string(i), "Second " + std::to_string(i)});
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_EQ(ini.ReadString("settaggi", "english", ""), "0");  // the last switch
}

// Another copy of the program deletes a favourite while this one lists the
// favourites: its note of the photos to erase is already on disk, the settings
// file not yet rewritten. The listing must not take that note for the note of
// a killed delete and drop it while the photo is still shown by the file it
// read: it waits for the other copy's lock and finishes the note from the
// file as it is then. Here the other copy dies right after its rewrite, so
// the listing is what erases the photo.
TEST_F(FavoritesStoreTest, AListingFinishesAnotherCopysDeleteOnlyOnceItIsOver)
{
    Store("[favorites]\r\nCar=9.19;45.46\r\nHome=9.5;44.5\r\n");
    Photo("45.46", "9.19", ".jpg");
    const std::string settings = SettingsName();
    const TIniFile ini(settings);  // this copy's list, read before the delete

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(ready[0]);
        const platform::FileWriteLock lock(settings, kSettingsLockWaitMs, "the settings file");
        std::ofstream(folder / "shoots" / ".photos-to-erase", std::ios::binary)
            << PhotoBaseName("45.46", "9.19").substr(PhotoFolder().size()) << '\n';
        (void)!::write(ready[1], "x", 1);
        ::usleep(300 * 1000);
        std::ofstream(folder / "settings.ini", std::ios::binary) << "[favorites]\r\nHome=9.5;44.5\r\n";
        std::_Exit(0);  // killed before it erased the photo
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    FavoriteNames(ini);
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_FALSE(HasPhoto("45.46", "9.19", ".jpg")) << "the photo of the deleted favourite was left behind";
    EXPECT_TRUE(NoteFiles().empty());
}

// ---------------------------------------------------------------------------
// An add that waits for the lock while another copy of the program adds a
// favourite of the same name.

namespace {

// True once the process has the folder open: the descriptor its lock is taken on.
bool HasFolderOpen(pid_t pid, const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == folder)
            return true;
    }
    return false;
}

}  // namespace

// This copy's add starts while another copy holds the lock; once it waits for
// the lock (whatever it read before has been read), the other copy adds the
// same name in another spelling with another position. The add must find the
// name taken and the other copy's favourite keep its position.
TEST_F(FavoritesStoreTest, AnAddWaitingForTheLockSeesTheSameNameAddedMeanwhile)
{
    const std::string before = "[settaggi]\r\nenglish=0\r\n\r\n[favorites]\r\nHome=9.5;44.5\r\n";
    const std::string withTheOther = before + "car=12.5;41.9\r\n";
    Store(before);
    const std::string settings = SettingsName();

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = StartBehindGate(gate, [&settings] {
        const AddOutcome outcome = AddFavorites(settings, {{"Car", "9.19", "45.46"}}).at(0);
        return !outcome.added && outcome.nameFault == FavoriteNameFault::Taken ? 0 : 1;
    });
    ::close(gate[0]);
    {
        const platform::FileWriteLock lock(settings, kSettingsLockWaitMs, "the settings file");
        ::close(gate[1]);  // the add starts
        const fs::path lockedFolder = fs::canonical(folder);
        bool waiting = false;
        while (!waiting) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the add ended without waiting for the lock";
            waiting = HasFolderOpen(child, lockedFolder);
            if (!waiting)
                ::usleep(1000);
        }
        // The other copy's add, under the lock.
        IniDocument other(Stored());
        other.Set(FavoritesSection, "car", "12.5;41.9");
        platform::ReplaceFileAtomically((folder / "settings.ini").string(), other.Text(), "the settings file");
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the add did not find the name taken: " << status;
    EXPECT_EQ(Stored(), withTheOther);
}
