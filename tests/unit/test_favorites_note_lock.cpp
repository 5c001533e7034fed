// Two copies of the program on one program folder: one deletes a favourite
// and is writing its note of the photos to erase when the other lists the
// favourites. The listing removes half notes left by killed deletes; the note
// being written is not one of them.
#include "favorites/favorites_store.h"
#include "favorites/photo_files.h"
#include "platform/fake_file_service.h"
#include "platform/program_folder.h"
#include "tests/support/as_ordinary_user.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A pause at an exact moment of a file's replacement. This program's rename()
// stands in for the system's (the writers are linked into it): once armed, it
// stops just before giving a file a name ending in pauseName, says so with a
// byte on pausedFd and goes on when a byte (or the end) comes from resumeFd.
namespace {
const char* pauseName = nullptr;
int pausedFd = -1;
int resumeFd = -1;
}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto system = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const std::size_t length = pauseName != nullptr ? std::strlen(pauseName) : 0;
    const std::size_t toLength = std::strlen(to);
    if (length != 0 && toLength >= length && std::strcmp(to + toLength - length, pauseName) == 0) {
        pauseName = nullptr;
        (void)!::write(pausedFd, "p", 1);
        char c = 0;
        while (::read(resumeFd, &c, 1) < 0 && errno == EINTR) {
        }
    }
    return system(from, to);
}

namespace {

std::vector<std::string> NoteFiles(const fs::path& shoots)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shoots))
        if (entry.path().filename().string().rfind(".photos-to-erase", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// The whole meeting, in a program folder of the piece's own under base: the
// other copy (a child process) deletes "Car", stopped just before its note
// takes its name; this copy lists the favourites meanwhile; then the other
// copy goes on. 0 when the note survived the listing and the delete ended
// well.
int ListWhileAnotherCopyWritesItsNote(const fs::path& base)
{
    std::string pattern = (base / "program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 10;
    const fs::path folder = pattern;
    const fs::path shoots = folder / "shoots";
    fs::create_directory(shoots);
    platform::SetProgramFolderForTesting(folder.string());
    const platform::ScopedFakeFileService files{platform::FakeFileService::Files::Real};
    const std::string settings = (folder / "settings.ini").string();
    std::ofstream(settings, std::ios::binary) << "[favorites]\r\nCar=9.19;45.46\r\nHome=9.5;44.5\r\n";
    const fs::path photo = platform::ToLinuxPath(PhotoBaseName("45.46", "9.19") + ".jpg");
    std::ofstream(photo) << "photo";

    int paused[2];
    int resume[2];
    if (::pipe(paused) != 0 || ::pipe(resume) != 0)
        return 11;
    std::fflush(nullptr);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(paused[0]);
        ::close(resume[1]);
        pausedFd = paused[1];
        resumeFd = resume[0];
        pauseName = "/.photos-to-erase";
        EndChildWith(
            [&] {
                TIniFile ini(settings);
                StringArray names = FavoriteNames(ini).value_or(StringArray{});
                const auto car = std::find(names.begin(), names.end(), "Car");
                if (car == names.end())
                    return 2;
                try {
                    RemoveFavorite(ini, names, static_cast<std::size_t>(car - names.begin()));
                } catch (const EIniFileError& e) {
                    std::fprintf(stderr, "the other copy: %s\n", e.what());
                    return 3;
                }
                return 0;
            },
            4);
    }
    ::close(paused[1]);
    ::close(resume[0]);
    auto otherEnds = [&] {
        ::close(resume[1]);
        int status = -1;
        while (::waitpid(other, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    };
    char c = 0;
    if (::read(paused[0], &c, 1) != 1) {
        otherEnds();
        return 20;  // the other copy never came to its note
    }
    if (NoteFiles(shoots).size() != 1) {
        otherEnds();
        return 21;  // no note being written
    }

    // This copy lists the favourites: the delete is not done yet.
    const TIniFile ini(settings);
    const StringArray listed = FavoriteNames(ini).value_or(StringArray{});
    const bool noteKept = NoteFiles(shoots).size() == 1;
    const int otherCode = otherEnds();
    if (listed != StringArray{"Car", "Home"})
        return 30;
    if (!noteKept)
        return 31;
    if (otherCode != 0)
        return 40 + otherCode;
    // The delete ended as it does alone: key, photo and note gone.
    std::ifstream in(settings, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != "[favorites]\r\nHome=9.5;44.5\r\n")
        return 50;
    if (fs::exists(photo))
        return 51;
    if (!NoteFiles(shoots).empty())
        return 52;
    return 0;
}

TEST(FavoritesNoteLock, AListingLeavesTheNoteAnotherCopyIsWriting)
{
    std::string pattern = (fs::temp_directory_path() / "qm-note-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    fs::permissions(base, fs::perms::all);  // the ordinary user makes its folder here

    struct Runner {
        const char* who;
        std::function<int()> run;
    };
    const std::vector<Runner> runners = {
        {"this user (root in CI)", [&] { return ListWhileAnotherCopyWritesItsNote(base); }},
        {"an ordinary user", [&] { return RunAsOrdinaryUser([&] { return ListWhileAnotherCopyWritesItsNote(base); }); }},
    };
    for (const Runner& runner : runners) {
        SCOPED_TRACE(runner.who);
        const int code = runner.run();
        platform::SetProgramFolderForTesting("");
        EXPECT_EQ(code, 0) << "10, 11: setup; 20, 21: the other copy did not stop at its note; 30: the listing "
                              "is wrong; 31: the listing removed the note being written; 40+: the other copy's "
                              "delete failed (43: its write); 50-52: the delete did not end as it does alone";
    }
    fs::remove_all(base);
}

}  // namespace
