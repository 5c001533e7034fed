#include "platform/link_opener.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// xdg-mime is a short shell script; it never needs this long.
constexpr int kQueryMilliseconds = 10000;
// How often a running xdg-open is looked at; it is reaped at the first look after it ends.
constexpr int kReapMilliseconds = 100;

bool IsSchemeName(const std::string& scheme)
{
    if (scheme.empty())
        return false;
    for (char c : scheme) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// xdg-open takes an argument starting with '-' as an option, and a link with a
// control character is no link.
bool IsLink(const std::string& link)
{
    if (link.empty() || link.front() == '-')
        return false;
    for (char c : link)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return false;
    return true;
}

// xdg-open in a session of its own, stdin from /dev/null; its pid or -1.
pid_t SpawnXdgOpen(const std::string& link)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = "xdg-open";
    std::string argument = link;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

XdgLinkOpener& RealOpener()
{
    static XdgLinkOpener opener;
    return opener;
}

LinkOpener* current = nullptr;

}  // namespace

bool XdgLinkOpener::HasHandler(const std::string& scheme)
{
    if (!IsSchemeName(scheme))
        return false;
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme)});
    if (!query.waitForFinished(kQueryMilliseconds)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

void XdgLinkOpener::Open(const std::string& link, std::function<void(bool ok)> done)
{
    const pid_t pid = IsLink(link) ? SpawnXdgOpen(link) : -1;
    if (pid < 0) {
        if (done)
            done(false);
        return;
    }
    auto* reaper = new QTimer();
    reaper->setInterval(kReapMilliseconds);
    QObject::connect(reaper, &QTimer::timeout, reaper, [reaper, pid, done = std::move(done)] {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR))
            return;  // still running
        reaper->stop();
        reaper->deleteLater();
        if (done)
            done(got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
    reaper->start();
}

LinkOpener& CurrentLinkOpener() { return current != nullptr ? *current : RealOpener(); }

void SetLinkOpener(LinkOpener* opener) { current = opener; }

}  // namespace platform
