#include "platform/link_opener.h"

#include "platform/posted_answer.h"
#include "platform/spawn.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

// xdg-mime is a short shell script; it never needs this long.
constexpr int kQueryMilliseconds = 10000;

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
    const Spawned started = IsLink(link) ? StartProgram({"xdg-open", link}) : Spawned{-1, EINVAL};
    if (started.error != 0) {
        if (done)
            done(false);
        return;
    }
    // The answer comes back to this thread through its event loop.
    auto answer = AnswerOnThisThread(std::move(done));
    if (!ReapInBackground(started.pid, [answer](int status) { answer(ProgramSucceeded(status)); })) {
        // Without a waiter the outcome is never known: the caller takes its
        // fallback rather than wait for an answer that cannot come.
        answer(false);
    }
}

LinkOpener& CurrentLinkOpener() { return current != nullptr ? *current : RealOpener(); }

void SetLinkOpener(LinkOpener* opener) { current = opener; }

}  // namespace platform
