// Photo names, the existence test, the hand-over and the erase, against the
// fake file service and, where the file system's own answer matters, a real
// temporary program folder.
#include "favorites/photo_files.h"
#include "platform/fake_file_service.h"
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platform::FakeFileService;
using platform::ScopedFakeFileService;

// The program folder is "/prog/"; photos live in "/prog/shoots/" for the fake.
class PhotoFilesTest : public ::testing::Test {
protected:
    // The folder is given without a trailing slash, and the names below show that one is added
    // before "shoots".
    void SetUp() override { platform::SetProgramFolderForTesting("/prog"); }
    void TearDown() override { platform::SetProgramFolderForTesting(""); }

    // fake is declared before files, so the reference binds to a service that is already built.
    ScopedFakeFileService fake;
    FakeFileService& files = fake.service;
};

TEST(PhotoKey, TrimsDropsSeparatorsAndKeepsEightCharacters)
{
    struct Case {
        std::string text;
        std::string key;
    };
    // PhotoKey trims, drops every "." and ",", then keeps the first eight characters. "-33.856785"
    // becomes "-33856785" and then "-3385678"; "151.215296" becomes "15121529".
    const std::vector<Case> cases = {
        {"45.464203", "45464203"},
        {"45,464203", "45464203"},
        {"9.189982", "9189982"},
        {"-33.856785", "-3385678"},           // the minus sign counts
        {"151.215296", "15121529"},
        {" 45.4642033333333 ", "45464203"},
        {"9.1899816666667", "91899816"},
        {"\t\r\n45.5\x01 ", "455"},           // codes 0 to 32 trimmed at both ends
        {"1 2.3", "1 23"},                    // an inner blank stays and counts
        {"1,234.5", "12345"},
        {"", ""},
        {"   ", ""},
        {"abc", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoKey(c.text), c.key) << "text \"" << c.text << "\"";
}

TEST_F(PhotoFilesTest, BaseNamesOfTheWorkedExamples)
{
    struct Case {
        std::string lat, lon, ending;
    };
    // The base name is the program folder, "shoots", a backslash, then the latitude key and the
    // longitude key. "45.5" and "92.1" give "455"+"921", while "45.59" and "2.1" give "4559"+"21".
    // Both make "455921" because nothing separates the two keys.
    const std::vector<Case> cases = {
        {"45.464203", "9.189982", "shoots\\454642039189982"},
        {"45,464203", "9,189982", "shoots\\454642039189982"},
        {"-33.856785", "151.215296", "shoots\\-338567815121529"},
        {" 45.4642033333333 ", "9.1899816666667", "shoots\\4546420391899816"},
        {"", "", "shoots\\"},
        {"45.5", "92.1", "shoots\\455921"},  // these two targets share their photos
        {"45.59", "2.1", "shoots\\455921"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhotoBaseName(c.lat, c.lon), "/prog/" + c.ending) << c.lat << " / " << c.lon;
    EXPECT_EQ(PhotoFolder(), "/prog/shoots\\");
    // More decimals, another photo.
    EXPECT_NE(PhotoBaseName("45.464203", "9.189982"), PhotoBaseName("45.464203", "9.1899816666667"));
}

TEST_F(PhotoFilesTest, EmptyFieldsTestTheFiveNamesDirectlyInTheFolder)
{
    // With both fields empty, the base is just the folder. The fake records the tests in the order
    // jpg, jpeg, bmp, gif, png, in slash form rather than with the base name's backslash.
    EXPECT_FALSE(PhotoExistsFor("", "", "*"));
    EXPECT_EQ(files.Tested(), (std::vector<std::string>{"/prog/shoots/.jpg", "/prog/shoots/.jpeg",
                                                         "/prog/shoots/.bmp", "/prog/shoots/.gif",
                                                         "/prog/shoots/.png"}));
    // One of the five is enough for "*".
    files.AddFile("/prog/shoots/.gif");
    EXPECT_TRUE(PhotoExistsFor("", "", "*"));
}

TEST_F(PhotoFilesTest, ExistsForOneExtensionOrAny)
{
    files.AddFile("/prog/shoots/455921.jpeg");
    // A given extension is tested alone and exactly: "jpg" does not find ".jpeg", and "JPEG" below
    // finds nothing.
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "jpg"));  // only ".jpeg" exists
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.1", "jpeg"));
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.1", "*"));
    EXPECT_TRUE(PhotoExistsFor("45.59", "2.1", "*"));     // the same keys, the same photo
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.2", "*"));
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "JPEG"));  // extensions are tested in lower case exactly
}

TEST_F(PhotoFilesTest, AFolderNamedLikeAPhotoIsNoPhoto)
{
    // A folder with a photo's name is never a photo. It is not found and not launched, and no
    // erase of it is even attempted.
    files.AddFolder("/prog/shoots/455921.jpg");
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "jpg"));
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "*"));
    EXPECT_EQ(PhotoToLaunch("45.5", "92.1"), "");
    DeletePhotoFiles(PhotoBaseName("45.5", "92.1"));  // skipped, not an error
    EXPECT_TRUE(files.EraseAttempts().empty());
}

TEST_F(PhotoFilesTest, TheLastExistingExtensionIsLaunched)
{
    struct Case {
        std::vector<std::string> present;
        std::string chosen;
    };
    // Extensions are tried in the order jpg, jpeg, bmp, gif, png, and the last one present wins,
    // so ".jpg" together with ".png" gives ".png".
    const std::vector<Case> cases = {
        {{}, ""},
        {{".jpg"}, ".jpg"},
        {{".jpg", ".png"}, ".png"},  // not the first one found
        {{".jpeg", ".bmp"}, ".bmp"},
        {{".jpg", ".jpeg", ".bmp", ".gif"}, ".gif"},
    };
    for (const Case& c : cases) {
        // The fake is emptied between cases so that files from one case do not count in the next.
        files.entries.clear();
        for (const std::string& ext : c.present)
            files.AddFile("/prog/shoots/455921" + ext);
        // The chosen path keeps the base name's backslash.
        EXPECT_EQ(PhotoToLaunch("45.5", "92.1"), c.chosen.empty() ? "" : "/prog/shoots\\455921" + c.chosen)
            << c.chosen;
    }
}

TEST_F(PhotoFilesTest, LaunchHandsThePathToTheSystem)
{
    files.AddFile("/prog/shoots/455921.jpg");
    files.AddFile("/prog/shoots/455921.png");
    EXPECT_TRUE(LaunchPhotoFile(nullptr, PhotoToLaunch("45.5", "92.1")));
    ASSERT_EQ(files.Launches().size(), 1u);
    const platform::Launch launch = files.Launches()[0];
    // The path handed over is in slash form, with no verb, parameters or working folder.
    EXPECT_EQ(launch.file, "/prog/shoots/455921.png");
    EXPECT_EQ(launch.verb, "");
    EXPECT_EQ(launch.parameters, "");
    EXPECT_EQ(launch.directory, "");

    // With openError set, the fake's launch fails and LaunchPhotoFile reports false.
    files.openError = ENOENT;  // no program takes the file
    EXPECT_FALSE(LaunchPhotoFile(nullptr, PhotoToLaunch("45.5", "92.1")));

    // Nothing outside the photo folder is ever handed over.
    files.openError = 0;
    EXPECT_FALSE(LaunchPhotoFile(nullptr, "/etc/passwd"));
    EXPECT_FALSE(LaunchPhotoFile(nullptr, ""));
    // There are two launches: the successful one and the one the fake refused. The path outside
    // the photo folder and the empty text were turned away before reaching the service.
    EXPECT_EQ(files.Launches().size(), 2u);
}

TEST_F(PhotoFilesTest, DeleteErasesEveryExistingExtensionInOrder)
{
    for (const char* ext : {".jpg", ".bmp", ".png"})
        files.AddFile(std::string("/prog/shoots/455921") + ext);
    files.AddFile("/prog/shoots/455922.jpg");  // another target's photo
    // "45.59" and "2.1" give the same key "455921", so those photos are erased in extension order.
    // "455922.jpg" belongs to another key and stays.
    DeletePhotoFiles(PhotoBaseName("45.59", "2.1"));
    EXPECT_EQ(files.Erased(), (std::vector<std::string>{"/prog/shoots/455921.jpg", "/prog/shoots/455921.bmp",
                                                         "/prog/shoots/455921.png"}));
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.2", "jpg"));
    DeletePhotoFiles(PhotoBaseName("45.59", "2.1"));  // nothing left: nothing happens
    // The second call finds nothing and attempts no erase, so the count stays at three.
    EXPECT_EQ(files.EraseAttempts().size(), 3u);
}

TEST_F(PhotoFilesTest, AFailedEraseStopsThereWithTheSystemsError)
{
    for (const char* ext : {".jpg", ".gif", ".png"})
        files.AddFile(std::string("/prog/shoots/455921") + ext);
    // The fake fails the ".gif" erase with EBUSY. In extension order ".gif" comes after ".jpg" and
    // before ".png".
    files.eraseErrors["/prog/shoots/455921.gif"] = EBUSY;
    try {
        DeletePhotoFiles(PhotoBaseName("45.5", "92.1"));
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, EBUSY);
        // The raised EInOutError carries the system's error number and a message naming the file,
        // followed by the system's text for that number.
        EXPECT_EQ(std::string(e.what()), "Cannot erase \"/prog/shoots/455921.gif\": Device or resource busy");
    }
    EXPECT_EQ(files.Erased(), std::vector<std::string>{"/prog/shoots/455921.jpg"});
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.1", "gif"));
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.1", "png"));  // never tried
}

// Field or settings texts that would name something outside the photo folder.
TEST_F(PhotoFilesTest, AKeyWithASeparatorOrControlCharacterHasNoPhoto)
{
    struct Case {
        const char* what;
        std::string lat, lon;
    };
    // Each key holds a slash, a backslash or a control character inside it. PhotoBaseName then
    // gives an empty text, and every function below refuses that text without asking the file
    // service.
    const std::vector<Case> cases = {
        {"slash in the latitude", "../../etc", "9.1"},
        {"slash in the longitude", "45.5", "/passwd"},
        {"backslash", "45.5", "..\\..\\x"},
        {"control character inside", "45\x01" "5", "9.1"},
        {"line break inside", "45\n5", "9.1"},
        {"delete character", "45.5", "9\x7f" "1"},
    };
    // Files that such names could reach.
    files.AddFile("/etc.jpg");
    // Photos a key could reach if its bad characters were dropped instead of refused. None of them
    // may be tested.
    files.AddFile("/prog/shoots/455.jpg");
    files.AddFile("/prog/shoots/45591.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PhotoBaseName(c.lat, c.lon), "");
        EXPECT_FALSE(PhotoExistsFor(c.lat, c.lon, "*"));
        EXPECT_FALSE(PhotoExistsFor(c.lat, c.lon, "jpg"));
        EXPECT_EQ(PhotoToLaunch(c.lat, c.lon), "");
        EXPECT_NO_THROW(DeletePhotoFiles(PhotoBaseName(c.lat, c.lon)));
    }
    // No name was tested, erased or launched in any case.
    EXPECT_TRUE(files.Tested().empty());
    EXPECT_TRUE(files.EraseAttempts().empty());
    EXPECT_TRUE(files.Launches().empty());

    // The same goes for a path made by hand.
    EXPECT_FALSE(PhotoFileExists("/prog/shoots\\..\\settings.ini"));
    EXPECT_FALSE(PhotoFileExists("/prog/shoots/../settings.ini"));
    // "/prog/settings.ini" lies in the program folder, not the photo folder, and ".jpg" has no
    // folder at all.
    EXPECT_FALSE(PhotoFileExists("/prog/settings.ini"));
    EXPECT_FALSE(PhotoFileExists(".jpg"));
    // "/prog/" is not inside the photo folder, so erasing from it does nothing.
    EXPECT_NO_THROW(DeletePhotoFiles("/prog/"));
    EXPECT_TRUE(files.Tested().empty());
    EXPECT_TRUE(files.EraseAttempts().empty());
    // A key trimmed of its line break at an end is an ordinary key.
    EXPECT_EQ(PhotoBaseName("45.5\r\n", "92.1"), "/prog/shoots\\455921");
}

// The real file system: a real program folder in a temporary folder.
class PhotoFilesOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place with a unique suffix, so the folder exists and
        // belongs to this test alone.
        std::string pattern = (fs::temp_directory_path() / "qm-photos-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        shoots = folder / "shoots";
        fs::create_directory(shoots);
        // This fixture installs no fake, so the answers below come from the file system itself.
        platform::SetProgramFolderForTesting(folder.string());
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        fs::remove_all(folder);
    }
    // Writes "photo" and then sets the mode, which is owner read and write unless given.
    void Make(const std::string& name, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) const
    {
        std::ofstream(shoots / name) << "photo";
        fs::permissions(shoots / name, perms);
    }

    fs::path folder;
    fs::path shoots;
};

TEST_F(PhotoFilesOnDiskTest, AReadOnlyGifStopsTheErase)
{
    Make("455921.jpg");
    // The ".gif" is read-only. The test expects DeletePhotoFiles to stop there with EACCES, after
    // erasing ".jpg" and before trying ".png".
    Make("455921.gif", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Make("455921.png");
    try {
        DeletePhotoFiles(PhotoBaseName("45.5", "92.1"));
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, EACCES);
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(shoots / "455921.jpg"));
    EXPECT_TRUE(fs::exists(shoots / "455921.gif"));
    EXPECT_TRUE(fs::exists(shoots / "455921.png"));
}

TEST_F(PhotoFilesOnDiskTest, FoldersUpperCaseNamesAndAMissingPhotoFolder)
{
    // A folder named ".jpg" and an upper-case ".JPG" file are no photo, just as with the fake.
    fs::create_directory(shoots / "455921.jpg");
    Make("455921.JPG");  // not a ".jpg": extensions are exact
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "*"));
    Make("455921.bmp");
    EXPECT_TRUE(PhotoExistsFor("45.5", "92.1", "*"));
    // ".bmp" is the only match, so it is the one launched, and the erase removes only that file.
    EXPECT_EQ(PhotoToLaunch("45.5", "92.1"), PhotoBaseName("45.5", "92.1") + ".bmp");
    DeletePhotoFiles(PhotoBaseName("45.5", "92.1"));
    EXPECT_TRUE(fs::is_directory(shoots / "455921.jpg"));
    EXPECT_TRUE(fs::exists(shoots / "455921.JPG"));
    EXPECT_FALSE(fs::exists(shoots / "455921.bmp"));

    fs::remove_all(shoots);  // the program never makes the folder: no photo then
    // With the photo folder gone, no photo exists and erasing raises nothing. The checks do not
    // make the folder again.
    EXPECT_FALSE(PhotoExistsFor("45.5", "92.1", "*"));
    EXPECT_NO_THROW(DeletePhotoFiles(PhotoBaseName("45.5", "92.1")));
    EXPECT_FALSE(fs::exists(shoots));
}

}  // namespace
