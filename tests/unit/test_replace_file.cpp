// The settings file's writer as users meet it: who owns the file after a
// write made as root, a file made read-only, a folder that cannot be read
// (so not locked) and a link into another file system. Real files, real
// permissions, real processes.
#include "core/ini_file.h"

#include "platform/file_write_lock.h"
#include "tests/support/as_ordinary_user.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool IsRoot() { return ::geteuid() == 0; }

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct Writer {
    const char* who;
    int (*run)(const std::function<int()>& piece);
};
const Writer kWriters[] = {{"this user (root in CI)", RunInChild}, {"an ordinary user", RunAsOrdinaryUser}};

// A folder under /tmp open to every user, so that the ordinary user's piece
// can make its files in it.
class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-writer-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::permissions(folder, fs::perms::all);
    }
    void TearDown() override
    {
        // A folder of the test made unreadable is opened again for the removal.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
};

// A user who once started the program with sudo (to reach a serial port)
// keeps a settings file of their own: owner, group and mode stay, and the
// user writes it again afterwards, as themselves. A file that root makes in
// the user's folder is the user's as well.
TEST_F(ReplaceFileTest, RootKeepsTheUsersSettingsFileTheUsers)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to give a file to another user";
    struct Case {
        const char* what;
        bool fileBefore;
        mode_t mode;  // of the file before
        bool userFolder;  // the folder is the user's; else root's, open to all
    };
    const std::vector<Case> cases = {
        {"the user's file in the user's folder", true, 0644, true},
        {"the user's private file in a shared folder", true, 0600, false},
        {"no file yet, the user's folder", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = folder / "home";
        fs::remove_all(home);
        fs::create_directory(home);
        if (c.userFolder) {
            ASSERT_EQ(::chown(home.c_str(), kNobody, kNoGroup), 0);
            fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        } else {
            fs::permissions(home, fs::perms::all);
        }
        const fs::path file = home / "settings.ini";
        if (c.fileBefore) {
            Write(file, "; mine\r\n[settaggi]\r\ncomport=3\r\n");
            ASSERT_EQ(::chown(file.c_str(), kNobody, kNoGroup), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        }

        TIniFile(file.string()).WriteBool("settaggi", "english", true);  // as root

        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNoGroup);
        if (c.fileBefore) {
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        EXPECT_EQ(Entries(home), std::vector<std::string>{"settings.ini"});

        // Back as the user: the next write is theirs to make.
        const std::string name = file.string();
        const int code = RunAsOrdinaryUser([&] {
            try {
                TIniFile ini(name);
                ini.WriteString("settaggi", "comport", "5");
                return TIniFile(name).ReadBool("settaggi", "english", false) ? 0 : 2;
            } catch (const EIniFileError& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        });
        EXPECT_EQ(code, 0) << "1: the user could not write the file; 2: root's write is lost";
        EXPECT_EQ(Read(file), std::string(c.fileBefore ? "; mine\r\n" : "") +
                                  "[settaggi]\r\n" + (c.fileBefore ? "comport=5\r\nenglish=1\r\n" : "english=1\r\ncomport=5\r\n"));
    }
}

// A settings file without any write permission bit was made read-only on
// purpose: nobody writes it, root included, and it stays byte for byte.
TEST_F(ReplaceFileTest, AFileWithoutAnyWriteBitIsWrittenByNobody)
{
    const std::string old = "[settaggi]\r\nenglish=0\r\n\r\n[favorites]\r\nCar=9.1;45.1\r\n";
    const mode_t modes[] = {0444, 0400, 0440, 0404};
    for (const Writer& writer : kWriters) {
        for (const mode_t mode : modes) {
            SCOPED_TRACE(std::string(writer.who) + ", mode " + std::to_string(mode));
            const fs::path home = folder / "home";
            fs::remove_all(home);
            const std::string name = (home / "settings.ini").string();
            const int code = writer.run([&] {
                if (::mkdir(home.c_str(), 0700) != 0)
                    return 10;
                Write(name, old);
                if (::chmod(name.c_str(), mode) != 0)
                    return 11;
                TIniFile ini(name);
                const std::vector<std::function<void()>> writes = {
                    [&] { ini.WriteBool("settaggi", "english", true); },
                    [&] { ini.DeleteKey("favorites", "Car"); },
                };
                for (const auto& write : writes) {
                    try {
                        write();
                        return 20;  // written
                    } catch (const EIniFileError& e) {
                        const std::string said = e.what();
                        if (said.find(std::strerror(EACCES)) == std::string::npos ||
                            said.find("read-only") == std::string::npos || said.find(name) == std::string::npos)
                            return 21;
                    }
                    struct stat st {};
                    if (Read(name) != old)
                        return 30;
                    if (::stat(name.c_str(), &st) != 0 || (st.st_mode & 07777) != mode || st.st_uid != ::geteuid())
                        return 31;
                    if (Entries(home) != std::vector<std::string>{"settings.ini"})
                        return 32;
                }
                return 0;
            });
            EXPECT_EQ(code, 0) << "10, 11: setup; 20: written; 21: refused without saying why; "
                                  "30, 31: the file changed; 32: files left beside it";
        }
    }
    if (!IsRoot())
        return;
    // Root meets a read-only file of the user's too.
    const fs::path file = folder / "settings.ini";
    Write(file, old);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_THROW(TIniFile(file.string()).WriteBool("settaggi", "english", true), EIniFileError);
    EXPECT_EQ(Read(file), old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Another user's file that the ordinary user may write through its "other"
// bits: the new file would be the writer's, taking it from its owner. It is
// refused and stays as it was, its owner's.
TEST_F(ReplaceFileTest, AnOrdinaryUserDoesNotTakeOverAnotherUsersFile)
{
    if (!IsRoot())
        GTEST_SKIP() << "needs root to make a file of another user";
    const std::string old = "[settaggi]\r\ncomport=3\r\n";
    const fs::path file = folder / "settings.ini";
    Write(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const std::string name = file.string();
    const int code = RunAsOrdinaryUser([&] {
        try {
            TIniFile(name).WriteBool("settaggi", "english", true);
            return 1;
        } catch (const EIniFileError& e) {
            return std::string(e.what()).find("another user") == std::string::npos ? 2 : 0;
        }
    });
    EXPECT_EQ(code, 0) << "1: written; 2: refused without saying why";
    EXPECT_EQ(Read(file), old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
}

// A settings.ini that is a link to a file on another file system (a synced
// folder on another disk): the temporary file must be made beside the file
// reached, or the rename cannot cross over.
TEST_F(ReplaceFileTest, AWriteThroughALinkIntoAnotherFileSystem)
{
    struct stat here {};
    struct stat shm {};
    if (::stat(folder.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    for (const Writer& writer : kWriters) {
        for (const bool fileBefore : {true, false}) {
            SCOPED_TRACE(std::string(writer.who) + (fileBefore ? ", file there" : ", no file yet"));
            const fs::path home = folder / "home";
            fs::remove_all(home);
            const fs::path result = folder / "result";
            const int code = writer.run([&] {
                if (::mkdir(home.c_str(), 0700) != 0)
                    return 10;
                std::string pattern = "/dev/shm/qm-synced-XXXXXX";
                if (::mkdtemp(pattern.data()) == nullptr)
                    return 11;
                const fs::path synced = pattern;
                Write(result, synced.string());  // for the clean-up
                struct stat a {};
                struct stat b {};
                if (::stat(home.c_str(), &a) != 0 || ::stat(synced.c_str(), &b) != 0 || a.st_dev == b.st_dev)
                    return 12;
                const fs::path reached = synced / "settings.ini";
                const fs::path link = home / "settings.ini";
                if (::symlink(reached.c_str(), link.c_str()) != 0)
                    return 13;
                if (fileBefore)
                    Write(reached, "; synced\r\n[settaggi]\r\ncomport=3\r\n");
                try {
                    TIniFile ini(link.string());
                    ini.WriteBool("settaggi", "english", true);
                    ini.WriteString("settaggi", "comport", "4");
                } catch (const EIniFileError& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return 20;
                }
                struct stat st {};
                if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                    return 21;
                const std::string expected = fileBefore ? "; synced\r\n[settaggi]\r\ncomport=4\r\nenglish=1\r\n"
                                                        : "[settaggi]\r\nenglish=1\r\ncomport=4\r\n";
                if (Read(reached) != expected)
                    return 22;
                if (Entries(home) != std::vector<std::string>{"settings.ini"} ||
                    Entries(synced) != std::vector<std::string>{"settings.ini"})
                    return 23;
                return 0;
            });
            const std::string synced = Read(result);
            if (!synced.empty())
                fs::remove_all(synced);
            fs::remove(result);
            EXPECT_EQ(code, 0) << "10-13: setup; 20: the write failed; 21: the link went; "
                                  "22: the file reached is not as written; 23: files left beside one of them";
        }
    }
}

// Every copy of the program locks the same thing: the folder of the settings
// file. A folder that may be written and searched but not listed (mode 0300)
// cannot be opened by an ordinary user, while root's copy can open and lock
// it. The user's copy must not write as if it held the lock.
TEST_F(ReplaceFileTest, AWriteInAFolderThatCannotBeReadIsNeverUnlocked)
{
    const std::string old = "[s]\r\nk=0\r\n";
    const fs::path home = folder / "home";
    const std::string name = (home / "settings.ini").string();
    auto makeHome = [&] {
        if (::mkdir(home.c_str(), 0700) != 0)
            return false;
        Write(name, old);
        return ::chmod(home.c_str(), 0300) == 0;
    };
    auto saysWhy = [](const std::string& said) {
        return said.find("settings.ini") != std::string::npos && said.find("cannot be locked") != std::string::npos;
    };

    if (IsRoot()) {
        // Root's copy holds the lock; the user's copy (of the same files) writes.
        ASSERT_EQ(RunAsOrdinaryUser([&] { return makeHome() ? 0 : 1; }), 0);
        const platform::FileWriteLock held(name, 1000, "the settings file");
        const int code = RunAsOrdinaryUser([&] {
            try {
                TIniFile(name).WriteString("s", "k", "user");
                return 1;
            } catch (const EIniFileError& e) {
                return saysWhy(e.what()) ? 0 : 2;
            }
        });
        EXPECT_EQ(code, 0) << "1: written while another copy held the lock; 2: refused without saying why";
        fs::permissions(home, fs::perms::owner_all);
        EXPECT_EQ(Read(name), old);
        fs::remove_all(home);
    }

    // Two copies of an ordinary user, each writing keys of its own many times:
    // every write reported done is in the file at the end, every other one was
    // refused with the reason, and the file is never half-written.
    constexpr int kWrites = 200;
    const fs::path results = folder / "results";
    const int code = RunAsOrdinaryUser([&] {
        if (!makeHome() || ::mkdir(results.c_str(), 0700) != 0)
            return 10;
        auto copy = [&](const std::string& prefix) {
            std::ofstream done(results / (prefix + "done"));
            int unexplained = 0;
            for (int i = 0; i < kWrites; ++i) {
                try {
                    TIniFile(name).WriteString("s", prefix + std::to_string(i), "1");
                    done << prefix << i << '\n';
                } catch (const EIniFileError& e) {
                    unexplained += saysWhy(e.what()) ? 0 : 1;
                }
            }
            return unexplained == 0 ? 0 : 1;
        };
        int gate[2];
        if (::pipe(gate) != 0)
            return 11;
        std::vector<pid_t> copies;
        for (const char* prefix : {"a", "b"}) {
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(gate[1]);
                char c = 0;
                while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
                }
                EndChildWith([&] { return copy(prefix); }, 98);
            }
            copies.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);  // both start together
        int result = 0;
        for (const pid_t child : copies) {
            int status = 0;
            if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                result = 20;
        }
        const std::string text = Read(name);
        if (text.rfind(old, 0) != 0 || text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
            return 30;
        const TIniFile written(name);
        for (const char* prefix : {"a", "b"}) {
            std::ifstream done(results / (std::string(prefix) + "done"));
            std::string key;
            while (std::getline(done, key))
                if (written.ReadString("s", key, "") != "1")
                    return 40;
        }
        return result;
    });
    EXPECT_EQ(code, 0) << "10, 11: setup; 20: a write refused without saying why; 30: the file is half-written; "
                          "40: a write reported done is lost";
}

}  // namespace
