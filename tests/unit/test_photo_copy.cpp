// A picked picture copied in as a target's photo: the extension rule, and the
// real copy through a temporary file and a rename in a temporary program folder.
#include "favorites/photo_copy.h"
#include "favorites/photo_files.h"
#include "platform/program_folder.h"
#include "tests/support/as_ordinary_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ExtensionCase {
    const char* name;
    const char* expected;
};

// Only the last extension counts, and only jpg, jpeg, bmp, gif and png pass, always lower-cased:
// "/p/a.b.png" gives ".png" and "/p/a.jpg.txt" gives nothing. A name that is only an extension
// ("/p/.jpg"), a name ending in a slash or a name with no dot also gives an empty text.
TEST(PickedPhotoExtension, AnyLetterCaseGivesTheLowerCaseExtension)
{
    const ExtensionCase cases[] = {
        {"/home/u/Pictures/car.jpg", ".jpg"},  {"/p/CAR.JPG", ".jpg"},       {"/p/a.Jpeg", ".jpeg"},
        {"/p/a.jpeg", ".jpeg"},                {"/p/a.BMP", ".bmp"},         {"/p/a.GiF", ".gif"},
        {"/p/a.b.png", ".png"},                {"relative.PNG", ".png"},     {"/p/a.txt", ""},
        {"/p/a.jpg.txt", ""},                  {"/p/ajpg", ""},              {"/p/.jpg", ""},
        {"/p/x.jpg/", ""},                     {"/p/a.tiff", ""},            {"", ""},
        {"/p/a.jp", ""},
    };
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(PickedPhotoExtension(c.name), c.expected) << c.name;
}

// Each test gets its own program folder under the system temporary folder, with a "Pictures"
// folder for the picked files. The photo folder "shoots" is not made here, so the copy has to make
// it.
class PhotoCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel runs, and the tests of one run, from
        // sharing a folder. remove_all clears whatever an interrupted earlier run left behind.
        root = fs::temp_directory_path() / ("qm_photo_copy_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "program");
        fs::create_directories(root / "Pictures");
        // Points PhotoFolder and PhotoBaseName at the temporary folder. TearDown clears it again
        // so that no later test inherits it.
        platform::SetProgramFolderForTesting((root / "program").string() + "/");
        // PhotoKey gives "45464203" and "9189982", so the base name ends in "454642039189982", the
        // name the tests below look for.
        base = PhotoBaseName("45.464203", "9.189982");
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        fs::remove_all(root);
    }

    fs::path Shoots() const { return root / "program" / "shoots"; }
    // Writes a picked picture with exactly these bytes and returns its path in the text form
    // CopyPhotoFile takes.
    std::string Picture(const std::string& name, const std::string& contents)
    {
        const fs::path path = root / "Pictures" / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Everything in the photo folder, by name.
    std::vector<std::string> ShootsEntries() const
    {
        std::vector<std::string> names;
        // A photo folder that does not exist yet reads as empty. Sorting makes the comparisons
        // independent of directory order.
        if (fs::exists(Shoots()))
            for (const auto& entry : fs::directory_iterator(Shoots()))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string base;  // the photo base name of the target 45.464203, 9.189982
    fs::path root;
};

TEST_F(PhotoCopyTest, AnUpperCaseJpgIsCopiedToTheLowerCaseNameAndTheFolderIsMade)
{
    // Larger than one copy buffer, with every byte value.
    std::string contents;
    for (int i = 0; i < 200000; ++i)
        contents.push_back(static_cast<char>(i * 7));
    const std::string source = Picture("HOLIDAY.JPG", contents);
    // The photo folder must not exist yet, so this test also checks that the copy makes it.
    ASSERT_FALSE(fs::exists(Shoots()));

    // ".JPG" becomes ".jpg", so the destination is the base name plus ".jpg". Afterward the folder
    // must hold that one file and no temporary file.
    const PhotoCopyResult result = CopyPhotoFile(source, base + PickedPhotoExtension(source));
    EXPECT_EQ(result.fault, PhotoCopyFault::None);
    EXPECT_EQ(ShootsEntries(), std::vector<std::string>{"454642039189982.jpg"});
    EXPECT_EQ(Read(Shoots() / "454642039189982.jpg"), contents);
    EXPECT_EQ(Read(source), contents) << "the picked file stays";
    // The photo must end up readable by everyone and writable only by its owner.
    EXPECT_EQ(fs::status(Shoots() / "454642039189982.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(PhotoCopyTest, AnExistingPhotoIsReplacedWhole)
{
    fs::create_directories(Shoots());
    std::ofstream(Shoots() / "454642039189982.png", std::ios::binary) << "old photo";
    // A photo of the same name is already there, and the copy must overwrite it.
    EXPECT_EQ(CopyPhotoFile(Picture("new.png", "new"), base + ".png").fault, PhotoCopyFault::None);
    // Only the three new bytes remain, so the old photo was replaced whole, not appended to or
    // kept beside the new one.
    EXPECT_EQ(Read(Shoots() / "454642039189982.png"), "new");
    EXPECT_EQ(ShootsEntries(), std::vector<std::string>{"454642039189982.png"});
}

struct FailureCase {
    const char* name;
    PhotoCopyFault fault;
};

// Every failure leaves the old photo as it was and nothing of the copy behind.
TEST_F(PhotoCopyTest, FailuresLeaveNoHalfFile)
{
    fs::create_directories(Shoots());
    std::ofstream(Shoots() / "454642039189982.jpg", std::ios::binary) << "old photo";
    const std::string good = Picture("good.jpg", "picture");
    const fs::path fifo = root / "Pictures" / "pipe.jpg";
    // A FIFO named like a picture: opening it for reading would wait for a writer, so the copy is
    // expected to refuse it rather than block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(root / "Pictures" / "folder.jpg");
    // This folder makes the ".gif" destination unwritable, and it is itself part of the listing
    // expected after every case.
    fs::create_directories(Shoots() / "454642039189982.gif");  // a folder where the photo would go

    struct Case {
        const char* name;
        std::string source;
        std::string destination;
        PhotoCopyFault fault;
    };
    // Read faults come from the source (missing, a folder, a pipe). Write faults come from the
    // destination, including one that is not a name directly inside the photo folder.
    const Case cases[] = {
        {"missing source", (root / "Pictures" / "none.jpg").string(), base + ".jpg", PhotoCopyFault::CannotRead},
        {"source is a folder", (root / "Pictures" / "folder.jpg").string(), base + ".jpg", PhotoCopyFault::CannotRead},
        {"source is a pipe", fifo.string(), base + ".jpg", PhotoCopyFault::CannotRead},
        {"destination is a folder", good, base + ".gif", PhotoCopyFault::CannotWrite},
        {"destination outside the photo folder", good, (root / "program" / "x.jpg").string(),
         PhotoCopyFault::CannotWrite},
        {"destination with a separator", good, PhotoFolder() + "a/b.jpg", PhotoCopyFault::CannotWrite},
    };
    for (const Case& c : cases) {
        const PhotoCopyResult result = CopyPhotoFile(c.source, c.destination);
        EXPECT_EQ(result.fault, c.fault) << c.name;
        // Each failure carries a nonzero error number beside its fault kind.
        EXPECT_NE(result.error, 0) << c.name;
        EXPECT_EQ(Read(Shoots() / "454642039189982.jpg"), "old photo") << c.name;
        // The listing is checked after every case, so a temporary file left by any one case fails
        // that case by name.
        EXPECT_EQ(ShootsEntries(), (std::vector<std::string>{"454642039189982.gif", "454642039189982.jpg"})) << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "program" / "x.jpg"));
}

TEST_F(PhotoCopyTest, APhotoFolderThatCannotBeMadeFailsCleanly)
{
    // A plain file where the photo folder should be.
    std::ofstream(Shoots(), std::ios::binary) << "not a folder";
    const PhotoCopyResult result = CopyPhotoFile(Picture("a.jpg", "picture"), base + ".jpg");
    // Making the photo folder fails because a plain file holds its name, and that file must stay
    // untouched.
    EXPECT_EQ(result.fault, PhotoCopyFault::CannotWrite);
    EXPECT_EQ(Read(Shoots()), "not a folder");
    // The program folder must still hold only that one file, so no temporary file was made
    // anywhere else.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "program"), fs::directory_iterator()), 1);

    // And a program folder that is gone: the photo folder's parent must exist.
    platform::SetProgramFolderForTesting((root / "gone").string() + "/");
    // PhotoBaseName is called after the switch, so this destination lies inside the missing
    // folder, not the fixture's folder.
    EXPECT_EQ(CopyPhotoFile(Picture("a.jpg", "picture"), PhotoBaseName("1", "2") + ".jpg").fault,
              PhotoCopyFault::CannotWrite);
    // The failed copy made nothing along the missing path.
    EXPECT_FALSE(fs::exists(root / "gone"));
}

TEST_F(PhotoCopyTest, APictureOverTheCapIsRefusedWithoutAnyCopy)
{
    const std::string source = (root / "Pictures" / "huge.jpg").string();
    std::ofstream(source, std::ios::binary) << "x";
    fs::resize_file(source, kMaxPhotoBytes + 1);  // sparse: no real bytes are written
    fs::create_directories(Shoots());
    std::ofstream(Shoots() / "454642039189982.jpg", std::ios::binary) << "old photo";

    // A size one byte over kMaxPhotoBytes is refused before anything is written. No temporary file
    // appears and the old photo stays.
    const PhotoCopyResult result = CopyPhotoFile(source, base + ".jpg");
    EXPECT_EQ(result.fault, PhotoCopyFault::TooLarge);
    EXPECT_EQ(ShootsEntries(), std::vector<std::string>{"454642039189982.jpg"});
    EXPECT_EQ(Read(Shoots() / "454642039189982.jpg"), "old photo");
}

TEST(PhotoCopyTemporaryName, OnlyTheCopysOwnFormCounts)
{
    // A temporary name is a dot, a non-empty base, one of the five photo extensions, ".part-" and
    // exactly six letters or digits. Five or seven characters, a dot in the suffix, a missing
    // leading dot, a ".txt" extension or an empty base all fail.
    const std::pair<const char*, bool> cases[] = {
        {".454642039189982.jpg.part-aB3xYz", true}, {".1.png.part-000000", true},
        {".-3385678.jpeg.part-Zz9Zz9", true},       {"454642039189982.jpg.part-aB3xYz", false},
        {".454642039189982.jpg.part-aB3xY", false}, {".454642039189982.jpg.part-aB3xYzz", false},
        {".454642039189982.jpg.part-aB3x.z", false}, {".454642039189982.txt.part-aB3xYz", false},
        {"..part-aB3xYz", false},                   {".jpg.part-aB3xYz", false},
        {"settings.ini.tmp-12-3", false},           {".454642039189982.jpg", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsPhotoCopyTemporaryName(name), expected) << name;
}

// A copy killed part way (here by the file size limit, which ends the process
// in the middle of its writes) leaves its temporary file; the next copy removes
// it, and nothing else: not a temporary file a copy under way still holds, nor
// anything of another form.
TEST_F(PhotoCopyTest, TheNextCopyRemovesWhatAKilledCopyLeft)
{
    const std::string big = Picture("big.jpg", std::string(1 << 20, 'p'));
    fs::create_directories(Shoots());
    // The copy runs in a child process so that the file size limit can kill it without ending the
    // test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the default action, a write past RLIMIT_FSIZE ends the child through SIGXFSZ. The
        // write does not return an error that the copy could clean up after.
        std::signal(SIGXFSZ, SIG_DFL);
        // No core file is written when the child is killed.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // 64 KiB is far below the 1 MiB picture, so the copy is cut off partway through its
        // temporary file.
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // If the copy returned instead of being killed, _exit(0) ends the child without running
        // the test framework's exit handlers, and the parent's WIFSIGNALED check then fails.
        CopyPhotoFile(big, base + ".jpg");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was to be killed part way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    std::vector<std::string> left = ShootsEntries();
    ASSERT_EQ(left.size(), 1u);
    // The one leftover must be of the temporary form and must start with a dot followed by the
    // photo's own file name.
    EXPECT_TRUE(IsPhotoCopyTemporaryName(left[0])) << left[0];
    EXPECT_EQ(left[0].rfind(".454642039189982.jpg.part-", 0), 0u) << left[0];

    // What must stay: a copy under way (its file locked), names of another
    // form, a folder and a link of the copy's form.
    const fs::path underWay = Shoots() / ".12345678.png.part-Abc123";
    std::ofstream(underWay) << "half";
    // The test holds an exclusive lock on its own descriptor, the way a copy under way would, and
    // the next copy must leave that locked file in place.
    const int held = ::open(underWay.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::ofstream(Shoots() / ".12345678.txt.part-Abc123") << "not a photo's";
    std::ofstream(Shoots() / "notes.part-Abc123") << "mine";
    fs::create_directory(Shoots() / ".1.gif.part-folder");
    std::ofstream(root / "outside.jpg") << "outside";
    // A link of the temporary form pointing outside the photo folder. The copy must neither remove
    // the link nor touch the file it names.
    fs::create_symlink(root / "outside.jpg", Shoots() / ".1.bmp.part-linked");

    // The new copy succeeds and removes only the killed copy's leftover. Everything set up above
    // stays and appears below in sorted order.
    EXPECT_EQ(CopyPhotoFile(Picture("small.png", "small"), base + ".png").fault, PhotoCopyFault::None);
    ::close(held);
    EXPECT_EQ(ShootsEntries(), (std::vector<std::string>{".1.bmp.part-linked", ".1.gif.part-folder",
                                                         ".12345678.png.part-Abc123", ".12345678.txt.part-Abc123",
                                                         "454642039189982.png", "notes.part-Abc123"}));
    EXPECT_EQ(Read(root / "outside.jpg"), "outside");
}

TEST_F(PhotoCopyTest, APictureCopiedAsRootIntoAUsersProgramFolderStaysTheUsers)
{
    // A run through sudo makes the photo folder and the photo; the next run
    // as the user must still be able to replace the photo.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can copy into another user's folder";
    // The owner the program folder is given, so that it belongs to an account other than root.
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    ASSERT_EQ(::chown((root / "program").c_str(), kUser, kGroup), 0);
    ASSERT_FALSE(fs::exists(Shoots()));
    const std::string destination = base + ".jpg";
    // Running as root, the copy makes both the photo folder and the photo.
    ASSERT_TRUE(CopyPhotoFile(Picture("car.jpg", "root's copy"), destination).fault == PhotoCopyFault::None);
    // The base name joins the folder with a backslash, so ToLinuxPath gives the path stat takes.
    // Both paths must belong to the program folder's owner, not to root.
    for (const fs::path& made : {Shoots(), fs::path(platform::ToLinuxPath(destination))}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, kUser) << made << " is the program folder owner's";
        EXPECT_EQ(st.st_gid, kGroup) << made;
    }

    const std::string picture = Picture("car2.jpg", "the user's copy");
    // The lambda answers 0 for a successful copy and 1 for any fault, and the test expects 0 back.
    const int asUser =
        RunAsOrdinaryUser([&] { return CopyPhotoFile(picture, destination).fault == PhotoCopyFault::None ? 0 : 1; });
    EXPECT_EQ(asUser, 0) << "the user replaces the photo root made";
    // The photo root made now holds the user's bytes, so the user was able to replace it.
    EXPECT_EQ(Read(platform::ToLinuxPath(destination)), "the user's copy");
}

}  // namespace
