// The real file service on a temporary folder, and its hand-over through a
// stand-in xdg-open placed first on PATH that reports its arguments.
#include "platform/fake_file_service.h"
#include "platform/file_service.h"
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <utility>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own new folder under the temp directory. TearDown restores PATH, clears
// QM_STUB_OUT and deletes the folder, so a test that rewrites PATH cannot affect later tests.
class FileServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable. If it
        // returns null, the assertion ends the test before folder is set.
        std::string pattern = (fs::temp_directory_path() / "qm-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // PATH is saved so TearDown can restore it after a test prepends its own bin folder or
        // replaces PATH entirely. If PATH was unset, savedPath stays empty and TearDown sets PATH
        // to an empty string.
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("QM_STUB_OUT");
        // remove_all also removes the bin folder, the script and the named pipe that tests create
        // inside the folder.
        fs::remove_all(folder);
    }

    // Make writes one byte and then sets the permissions explicitly, so the umask has no say in
    // them. The default is owner read and write only.
    std::string Make(const std::string& name, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) const
    {
        const fs::path path = folder / name;
        // The temporary stream is closed at the end of this statement, so the byte is on disk
        // before permissions can make the file read-only.
        std::ofstream(path) << "x";
        fs::permissions(path, perms);
        return path.string();
    }

    // A program named xdg-open, first on PATH, that writes its argument count
    // and arguments (one a line) into the pipe named by QM_STUB_OUT.
    std::string InstallStub()
    {
        const fs::path bin = folder / "bin";
        fs::create_directory(bin);
        {
            // The inner block closes the stream, so the script is complete on disk before it is
            // made executable and run.
            std::ofstream stub(bin / "xdg-open");
            // The script prints the argument count and then each argument on its own line. An
            // output of "1", then the path, means exactly one argument arrived unchanged.
            stub << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$QM_STUB_OUT\"\n";
        }
        // owner_all gives the owner read, write and execute, which is enough for this process to
        // run the script.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
        const std::string pipe = (folder / "args").string();
        // A FIFO lets the reader wait until the script has opened and closed it. mkfifo fails if
        // the name already exists, so this helper works only once per test.
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ::setenv("QM_STUB_OUT", pipe.c_str(), 1);
        return pipe;
    }

    // What the stand-in wrote: waits for it to open the pipe and reads to the end.
    static std::string ReadStub(const std::string& pipe)
    {
        // O_NONBLOCK makes the open return at once even if no writer has opened the FIFO yet. A
        // blocking read-only open would wait for the script to start.
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        std::string text;
        bool writerSeen = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Each poll waits up to one second. A timeout or error just loops again until the
            // 60-second deadline.
            if (::poll(&p, 1, 1000) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
                writerSeen = true;
            } else if (n == 0 && writerSeen) {
                break;  // the stand-in closed its end
            } else if (n == 0) {
                // no writer yet: a pipe without writers polls as hung up
                std::this_thread::yield();
            }
        }
        ::close(fd);
        // If the deadline passes, whatever arrived is returned, possibly nothing, and the caller's
        // comparison then fails.
        return text;
    }

    fs::path folder;
    std::string savedPath;
};

// Converts the UTF-8 test strings to the UTF-16 form that the Windows-style functions take.
std::u16string W(const std::string& text) { return platform::Widen(text); }

TEST_F(FileServiceTest, AttributesTellMissingFolderFileAndReadOnly)
{
    const std::string file = Make("a.jpg");
    const std::string readOnly = Make("b.gif", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(folder / "c.jpg");

    // A missing path gives INVALID_FILE_ATTRIBUTES and leaves the errno value ENOENT for
    // GetLastError.
    EXPECT_EQ(GetFileAttributesW(W((folder / "missing.jpg").string())), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOENT));
    // A folder with an image extension still reports exactly the directory bit.
    EXPECT_EQ(GetFileAttributesW(W((folder / "c.jpg").string())), FILE_ATTRIBUTE_DIRECTORY);
    const std::uint32_t plain = GetFileAttributesW(W(file));
    EXPECT_NE(plain, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(plain & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY), 0u);
    // A file without the owner write bit reports exactly FILE_ATTRIBUTE_READONLY and no other
    // bits.
    EXPECT_EQ(GetFileAttributesW(W(readOnly)), FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileServiceTest, BackslashesBecomeSlashesAtThisBoundary)
{
    fs::create_directory(folder / "shoots");
    Make("shoots/123.jpg");
    // Backslashes are converted before the filesystem call, so folder\shoots\123.jpg names the
    // same file as its slash form.
    EXPECT_NE(GetFileAttributesW(W(folder.string() + "\\shoots\\123.jpg")), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(W(folder.string() + "\\shoots\\123.jpg")));
    EXPECT_FALSE(fs::exists(folder / "shoots" / "123.jpg"));
}

TEST_F(FileServiceTest, EraseRemovesAFileAndRefusesMissingFolderAndReadOnly)
{
    struct Case {
        const char* what;
        std::string path;
        bool erased;
        int error;
    };
    const std::string plain = Make("plain.png");
    const std::string readOnly = Make("protected.gif", fs::perms::owner_read);
    fs::create_directory(folder / "folder.jpg");
    const std::vector<Case> cases = {
        {"plain file", plain, true, 0},
        {"missing file", (folder / "missing.bmp").string(), false, ENOENT},
        {"folder", (folder / "folder.jpg").string(), false, EISDIR},
        {"file without write permission (even for root)", readOnly, false, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeleteFileW(W(c.path)), c.erased);
        if (!c.erased) {
            EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(c.error));
            // A missing path has nothing left to check. In every other failed case the entry must
            // still exist.
            EXPECT_TRUE(c.error == ENOENT || fs::exists(c.path));
        } else {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
    // SysErrorMessage turns an errno value into the system's text for it. The expected string is
    // the C library's English wording.
    EXPECT_EQ(platform::SysErrorMessage(EACCES), "Permission denied");
}

TEST_F(FileServiceTest, ShellExecuteHandsTheFileToXdgOpenAsOneArgument)
{
    const std::string pipe = InstallStub();
    // Blanks, quotes and shell characters must reach xdg-open unchanged.
    const std::string photo = Make("it's a $(photo); `x` & y.jpg");

    const std::u16string file = W(photo);
    const std::u16string none;
    SHELLEXECUTEINFO info;
    info.cbSize = 60;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file.c_str();
    info.lpParameters = none.c_str();
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteEx(&info));
    // Even with SEE_MASK_NOCLOSEPROCESS set, no process handle is handed back.
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_EQ(ReadStub(pipe), "1\n" + photo + "\n");
}

// A started xdg-open is reaped without the caller waiting: no zombie child stays.
TEST_F(FileServiceTest, StartedProgramsAreReaped)
{
    const std::string pipe = InstallStub();
    const std::string photo = Make("a.jpg");
    const std::u16string file = W(photo);
    // Each launch's output is read to the end before the next launch starts, so the pipe has one
    // writer at a time.
    for (int i = 0; i < 3; ++i) {
        SHELLEXECUTEINFO info;
        info.lpFile = file.c_str();
        ASSERT_TRUE(ShellExecuteEx(&info));
        EXPECT_EQ(ReadStub(pipe), "1\n" + photo + "\n");
    }
    // Counts processes whose parent is this test process by reading /proc/<pid>/stat. Entries
    // under /proc that are not processes have no stat file, so getline fails and they are skipped.
    auto children = [] {
        int count = 0;
        const std::string parent = std::to_string(::getpid());
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // pid (comm) state ppid ...: the command name may hold blanks, so start after ")".
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state, ppid;
            // state is read only to step past it; the parent pid is the next field.
            rest >> state >> ppid;
            if (ppid == parent)
                ++count;
        }
        return count;
    };
    // The stand-ins have written and are ending; wait until all are gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A zombie child keeps its /proc entry with this process as parent. The count therefore stays
    // above zero until the service has reaped every child, or the deadline passes.
    while (children() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(children(), 0);
}

TEST_F(FileServiceTest, ShellExecuteFailsWithoutXdgOpenOrForABadRequest)
{
    const std::string photo = Make("a.jpg");
    const std::u16string file = W(photo);
    const std::u16string missing = W((folder / "missing.jpg").string());
    const std::u16string parameters = u"--extra";
    const std::u16string print = u"print";
    const std::u16string empty;

    fs::create_directory(folder / "empty-bin");
    ::setenv("PATH", (folder / "empty-bin").c_str(), 1);
    SHELLEXECUTEINFO noProgram;
    noProgram.lpFile = file.c_str();
    EXPECT_FALSE(ShellExecuteEx(&noProgram));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOENT));

    // From here the script exists, so each case below fails because of the request itself.
    InstallStub();
    struct Case {
        const char* what;
        const char16_t* file;
        const char16_t* verb;
        const char16_t* parameters;
    };
    const std::vector<Case> cases = {
        {"missing file", missing.c_str(), nullptr, nullptr},
        {"no file", nullptr, nullptr, nullptr},
        {"empty file", empty.c_str(), nullptr, nullptr},
        {"parameters xdg-open cannot take", file.c_str(), nullptr, parameters.c_str()},
        {"a verb other than open", file.c_str(), print.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SHELLEXECUTEINFO info;
        info.lpFile = c.file;
        info.lpVerb = c.verb;
        info.lpParameters = c.parameters;
        EXPECT_FALSE(ShellExecuteEx(&info));
        EXPECT_NE(GetLastError(), 0u);
    }
    // A null info pointer must also be refused.
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}

// How xdg-open ended reaches the caller: exit 0 is success, anything else
// (the real one exits 3 when nothing can open the file) is a failure.
TEST_F(FileServiceTest, ShellExecuteReportsHowXdgOpenEnded)
{
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    // This script writes nothing and just exits with the code in QM_STUB_EXIT, so no pipe is
    // needed.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit \"$QM_STUB_EXIT\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    const std::u16string file = W(Make("a.png"));
    // Exit 0 maps to true; every other code maps to false.
    for (const auto& [exit, expected] : {std::pair{"0", true}, std::pair{"3", false}, std::pair{"1", false}}) {
        SCOPED_TRACE(exit);
        ::setenv("QM_STUB_EXIT", exit, 1);
        std::promise<bool> ended;
        SHELLEXECUTEINFO info;
        info.lpFile = file.c_str();
        // ShellExecuteEx returns true because the launch succeeded. How the program ended reaches
        // the test only through the callback, which may come later.
        ASSERT_TRUE(ShellExecuteEx(&info, [&ended](bool ok) { ended.set_value(ok); }));
        std::future<bool> outcome = ended.get_future();
        // The bounded wait stops the loop if the callback never fires, so get() cannot block
        // forever.
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(outcome.get(), expected);
    }
    ::unsetenv("QM_STUB_EXIT");
}

TEST(FakeFileService, AnswersFromItsMapAndRecordsLaunches)
{
    // While fake exists, the functions below answer from fake.service instead of the disk, as the
    // expectations show.
    platform::ScopedFakeFileService fake;
    fake.service.AddFile("/p/a.jpg");
    fake.service.AddReadOnlyFile("/p/b.gif");
    fake.service.AddFolder("/p/c.png");
    fake.service.AddFile("/p/d.bmp");
    fake.service.eraseErrors["/p/d.bmp"] = EBUSY;

    // The fake also converts backslashes, and it reports a folder because of AddFolder, not
    // because of the name.
    EXPECT_EQ(GetFileAttributesW(u"\\p\\c.png"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"/p/none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(u"/p/a.jpg"));
    // The first delete removed the entry, so deleting it a second time fails.
    EXPECT_FALSE(DeleteFileW(u"/p/a.jpg"));
    EXPECT_FALSE(DeleteFileW(u"/p/b.gif"));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EACCES));
    // An eraseErrors entry makes the delete fail with that errno even though the file exists.
    EXPECT_FALSE(DeleteFileW(u"/p/d.bmp"));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBUSY));
    // Erased lists only deletions that succeeded.
    EXPECT_EQ(fake.service.Erased(), std::vector<std::string>{"/p/a.jpg"});

    SHELLEXECUTEINFO info;
    info.lpFile = u"\\p\\d.bmp";
    EXPECT_TRUE(ShellExecuteEx(&info));
    fake.service.openError = ENOENT;
    EXPECT_FALSE(ShellExecuteEx(&info));
    // The launch refused through openError is still recorded, which is why there are two launches.
    ASSERT_EQ(fake.service.Launches().size(), 2u);
    // The launch is recorded with slashes, not the backslashes it was given.
    EXPECT_EQ(fake.service.Launches()[0].file, "/p/d.bmp");
}

}  // namespace
