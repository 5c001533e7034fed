/*
 * Starts a program with posix_spawnp from an argument vector and reaps it on a detached thread.
 * StartProgram builds a null-terminated char* array and sets up spawn attributes (empty signal
 * mask, default actions, new session) and file actions (stdin from /dev/null, descriptors above
 * stderr closed, optional chdir), then destroys both whether or not the spawn ran.
 * ReapInBackground hands a heap Waiter to a detached thread that owns it, blocks in waitpid and
 * passes the status to the callback, which ProgramSucceeded can read.
 */
#include "platform/spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t kWaiterStack = 64 * 1024;  // the waiter calls waitpid and `ended`

struct Waiter {
    pid_t pid;
    std::function<void(int status)> ended;
};

void* WaitForChild(void* arg)
{
    // Taking ownership first frees the Waiter on every return path of this thread.
    std::unique_ptr<Waiter> waiter(static_cast<Waiter*>(arg));
    int status = 0;
    pid_t got;
    // waitpid is retried only when a signal interrupts it; any other failure leaves got negative,
    // so ended is skipped.
    while ((got = ::waitpid(waiter->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got == waiter->pid && waiter->ended)
        waiter->ended(status);
    return nullptr;
}

}  // namespace

Spawned StartProgram(const std::vector<std::string>& argv, const std::string& directory)
{
    Spawned result;
    // An empty argv or an empty program name fails with EINVAL before any spawn object is made.
    if (argv.empty() || argv.front().empty()) {
        result.error = EINVAL;
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));  // posix_spawnp does not write them
    // The trailing null ends the vector posix_spawnp reads; args points into argv's strings, so
    // argv must outlive the spawn call.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
        result.error = rc;
        return result;
    }
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        result.error = rc;
        return result;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // Each later step runs only while rc is still 0, so the caller gets the error number of the
    // first call that failed.
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (rc == 0 && !directory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawnp(&pid, args.front(), &actions, &attr, args.data(), environ);
    // Both objects are destroyed on every path that reaches here, including when an earlier setup
    // step failed.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        result.error = rc;
    else
        result.pid = pid;
    return result;
}

bool ReapInBackground(pid_t pid, std::function<void(int status)> ended)
{
    // The Waiter exists before the thread does, so a failed pthread_attr_init or pthread_create
    // frees it through the unique_ptr.
    auto waiter = std::make_unique<Waiter>(Waiter{pid, std::move(ended)});
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, kWaiterStack);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, WaitForChild, waiter.get()) == 0;
    pthread_attr_destroy(&attr);
    if (started)
        waiter.release();  // the thread owns it now
    return started;
}

// A child ended by a signal fails WIFEXITED, so it counts as failure just like a nonzero exit
// code.
bool ProgramSucceeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace platform
