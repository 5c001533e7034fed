#include "platform/link_opener.h"

#include "platform/spawn.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <mutex>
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

// Carries the end of one xdg-open run from its waiter thread to the thread
// that started it, as a posted event. The waiter posts under the lock and the
// relay takes the lock before it goes, so nothing is ever posted to a relay
// that is gone (it goes with the application object, or after delivering).
class Relay;

struct RelayState {
    std::mutex lock;
    Relay* target = nullptr;  // under lock
    bool ok = false;          // under lock
};

QEvent::Type EndedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class Relay final : public QObject {
public:
    Relay(std::function<void(bool ok)> done, std::shared_ptr<RelayState> state)
        : QObject(QCoreApplication::instance() != nullptr
                          && QCoreApplication::instance()->thread() == QThread::currentThread()
                      ? QCoreApplication::instance()
                      : nullptr),
          done_(std::move(done)),
          state_(std::move(state))
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->target = this;
    }
    ~Relay() override
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->target = nullptr;
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

protected:
    // Only the ended event is posted to a relay. The lock is taken before
    // anything else: it orders this thread after the waiter's post (and the
    // event's creation), which Qt's own queue does not show to the tools that
    // check our threads.
    void customEvent(QEvent* /*ended*/) override
    {
        bool ok = false;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            ok = state_->ok;
        }
        deleteLater();
        if (auto done = std::exchange(done_, {}))
            done(ok);
    }

private:
    std::function<void(bool ok)> done_;
    std::shared_ptr<RelayState> state_;
};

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
    auto state = std::make_shared<RelayState>();
    auto* relay = new Relay(std::move(done), state);
    const QEvent::Type ended = EndedEvent();
    const bool reaped = ReapInBackground(started.pid, [state, ended](int status) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (state->target != nullptr)
            QCoreApplication::postEvent(state->target, new QEvent(ended));
    });
    if (!reaped) {
        // Without a waiter the outcome is never known: the caller takes its
        // fallback rather than wait for an answer that cannot come.
        QCoreApplication::postEvent(relay, new QEvent(ended));
    }
}

LinkOpener& CurrentLinkOpener() { return current != nullptr ? *current : RealOpener(); }

void SetLinkOpener(LinkOpener* opener) { current = opener; }

}  // namespace platform
