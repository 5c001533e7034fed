// Starting a program for the user: the started program's clean start (one
// argument per vector entry, stdin, descriptors, signals, session, folder), its
// reaping with the exit status, and the link opener's report of that status
// back on the thread that opened the link.
#include "platform/link_opener.h"
#include "platform/posted_answer.h"
#include "platform/spawn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-spawn-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder() { fs::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path path;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The wait status that ReapInBackground reports, waited for without a clock.
class Ended {
public:
    std::function<void(int)> Callback()
    {
        return [this](int status) {
            std::lock_guard<std::mutex> guard(lock_);
            status_ = status;
            changed_.notify_all();
        };
    }
    int Wait()
    {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [&] { return status_.has_value(); });
        return *status_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<int> status_;
};

// Lines "Key: value" of the started shell's report.
std::map<std::string, std::string> Fields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

bool Bit(const std::string& hexMask, int signal)
{
    return ((std::stoull(hexMask, nullptr, 16) >> (signal - 1)) & 1u) != 0;
}

TEST(StartProgram, StartsCleanInItsOwnSessionAndIsReapedWithItsStatus)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path work = folder.path / "work folder";
    fs::create_directory(work);
    const fs::path out = folder.path / "report";

    // An open descriptor without close-on-exec must not reach the program.
    const int held = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GT(held, STDERR_FILENO);

    // The argument holds blanks, quotes and shell characters; the script is
    // the test's own and takes it only as "$@".
    const std::string argument = "it's a $(photo); `x` & y|z > w.jpg";
    const std::string script =
        "out=$1; shift\n"
        "{ echo \"Count: $#\"; echo \"Argument: $1\"; echo \"Folder: $(pwd -P)\"\n"
        "  echo \"Stdin: $(readlink /proc/$$/fd/0)\"\n"
        "  if [ -e /proc/$$/fd/" + std::to_string(held) + " ]; then echo 'Held: open'; else echo 'Held: closed'; fi\n"
        "  set -- $(cat /proc/$$/stat); echo \"Session: $6\"; } > \"$out\"\n"
        "exit 3\n";
    Ended ended;
    const platform::Spawned started =
        platform::StartProgram({"sh", "-c", script, "sh", out.string(), argument}, work.string());
    ::close(held);
    ASSERT_EQ(started.error, 0);
    ASSERT_GT(started.pid, 0);
    ASSERT_TRUE(platform::ReapInBackground(started.pid, ended.Callback()));

    const int status = ended.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // Reaped by the waiter: no zombie is left for anyone to wait for.
    EXPECT_EQ(::waitpid(started.pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    auto fields = Fields(ReadAll(out));
    EXPECT_EQ(fields["Count"], "1");
    EXPECT_EQ(fields["Argument"], argument);
    EXPECT_EQ(fields["Folder"], fs::canonical(work).string());
    EXPECT_EQ(fields["Stdin"], "/dev/null");
    EXPECT_EQ(fields["Held"], "closed");
    EXPECT_EQ(fields["Session"], std::to_string(started.pid));
}

// A signal we block and one we ignore are neither blocked nor ignored in the
// program. (sed reports its own state: a shell would clear its mask itself.)
TEST(StartProgram, SignalsStartAtTheirDefaults)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path out = folder.path / "signals";
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t savedMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &savedMask), 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction savedUsr2 = {};
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &savedUsr2), 0);
    const platform::Spawned started =
        platform::StartProgram({"sed", "-n", "/^Sig\\(Blk\\|Ign\\):/w " + out.string(), "/proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGUSR2, &savedUsr2, nullptr);
    ASSERT_EQ(started.error, 0);
    Ended ended;
    ASSERT_TRUE(platform::ReapInBackground(started.pid, ended.Callback()));
    const int status = ended.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto fields = Fields(ReadAll(out));
    ASSERT_FALSE(fields["SigBlk"].empty());
    ASSERT_FALSE(fields["SigIgn"].empty());
    EXPECT_FALSE(Bit(fields["SigBlk"], SIGUSR1));
    EXPECT_FALSE(Bit(fields["SigIgn"], SIGUSR2));
}

TEST(StartProgram, RefusesWhatCannotBeStarted)
{
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string directory;
        int error;
    };
    const std::vector<Case> cases = {
        {"no program", {}, "", EINVAL},
        {"an empty name", {""}, "", EINVAL},
        {"not on PATH", {"qm-no-such-program-here"}, "", ENOENT},
        {"a missing folder", {"true"}, "/nonexistent/qm-spawn-folder", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::Spawned started = platform::StartProgram(c.argv, c.directory);
        EXPECT_EQ(started.error, c.error);
        EXPECT_EQ(started.pid, -1);
    }
}

// The real link opener with a stand-in xdg-open first on PATH, whose exit
// status is the link's last character ("...0" succeeds, "...1" fails).
class LinkOpenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_spawn";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
        const fs::path bin = folder.path / "bin";
        fs::create_directory(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << Received() << "'\n"
                                        << "case \"$1\" in *0) exit 0;; *) exit 1;; esac\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

    // Opens a link and runs the event loop until its answer comes.
    struct Answer {
        bool ok = false;
        bool atOnce = false;        // answered before Open returned
        bool onThisThread = false;  // answered on the thread that opened it
    };
    static Answer Open(const std::string& link)
    {
        platform::XdgLinkOpener opener;
        Answer answer;
        bool answered = false;
        bool returned = false;
        QThread* const opening = QThread::currentThread();
        opener.Open(link, [&](bool ok) {
            answer.ok = ok;
            answer.atOnce = !returned;
            answer.onThisThread = QThread::currentThread() == opening;
            answered = true;
        });
        returned = true;
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return answer;
    }
    std::string Received() const { return (folder.path / "received").string(); }

    TempFolder folder;
    std::string savedPath;
};

TEST_F(LinkOpenerTest, ReportsXdgOpensExitStatusLaterOnTheOpeningThread)
{
    struct Case {
        const char* link;
        bool ok;
    };
    for (const Case& c : {Case{"https://example.org/?a=1&b=$(x)0", true}, Case{"sms:?body=9.1,45.5 1", false}}) {
        SCOPED_TRACE(c.link);
        const Answer answer = Open(c.link);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_FALSE(answer.atOnce);
        EXPECT_TRUE(answer.onThisThread);
    }
    EXPECT_EQ(ReadAll(Received()), "https://example.org/?a=1&b=$(x)0\nsms:?body=9.1,45.5 1\n");
}

TEST_F(LinkOpenerTest, FailsAtOnceWhenXdgOpenCannotStartOrTheLinkIsNone)
{
    for (const char* link : {"-0", "https://a\n0", ""}) {
        SCOPED_TRACE(link);
        const Answer answer = Open(link);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.atOnce);
    }
    ::setenv("PATH", (folder.path / "nothing-here").c_str(), 1);
    const Answer answer = Open("https://example.org/0");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.atOnce);
    EXPECT_EQ(ReadAll(Received()), "");
}

// An answer function dropped without being called leaves nothing behind and
// never runs its callback; one called from another thread runs it here.
TEST_F(LinkOpenerTest, PostedAnswerRunsOnTheWaitingThreadOrNotAtAll)
{
    QCoreApplication::processEvents();  // the event dispatcher, made at the first pass, is a child too
    const qsizetype before = QCoreApplication::instance()->children().size();
    auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (QCoreApplication::instance()->children().size() != before && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return QCoreApplication::instance()->children().size() == before;
    };
    bool ran = false;
    { auto dropped = platform::AnswerOnThisThread([&](bool) { ran = true; }); }
    EXPECT_TRUE(settle());
    EXPECT_FALSE(ran);

    QThread* const waiting = QThread::currentThread();
    QThread* ranOn = nullptr;
    bool answer = true;
    auto answerIt = platform::AnswerOnThisThread([&](bool ok) {
        ranOn = QThread::currentThread();
        answer = ok;
    });
    std::thread other([answerIt] { answerIt(false); answerIt(true); });
    other.join();
    answerIt = {};
    EXPECT_TRUE(settle());
    EXPECT_EQ(ranOn, waiting);
    EXPECT_FALSE(answer) << "the first answer counts";
}

}  // namespace
