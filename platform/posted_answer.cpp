#include "platform/posted_answer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The relay lives on the waiting thread; the answering side reaches it only
// through posted events, under the lock. The relay takes the lock before it
// goes, so nothing is ever posted to a relay that is gone (it goes with the
// application object, or after its one event).
class Relay;

struct RelayState {
    std::mutex lock;
    Relay* target = nullptr;  // under lock
    bool answered = false;    // under lock
    bool ok = false;          // under lock
};

QEvent::Type AnswerEvent()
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
    // Only the answer event is posted to a relay: the answer, or news that no
    // answer will come. The lock is taken before anything else: it orders this
    // thread after the answering thread's post, which Qt's own queue does not
    // show to the tools that check our threads.
    void customEvent(QEvent* /*answer*/) override
    {
        bool answered = false;
        bool ok = false;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            answered = state_->answered;
            ok = state_->ok;
        }
        deleteLater();
        if (auto done = std::exchange(done_, {}); done && answered)
            done(ok);
    }

private:
    std::function<void(bool ok)> done_;
    std::shared_ptr<RelayState> state_;
};

// Shared by every copy of the answering function; its end without an answer
// sends the relay away.
class Ticket {
public:
    explicit Ticket(std::shared_ptr<RelayState> state) : state_(std::move(state)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket()
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (!state_->answered && state_->target != nullptr)
            QCoreApplication::postEvent(state_->target, new QEvent(AnswerEvent()));
    }
    void Answer(bool ok)
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->answered)
            return;
        state_->answered = true;
        state_->ok = ok;
        if (state_->target != nullptr)
            QCoreApplication::postEvent(state_->target, new QEvent(AnswerEvent()));
    }

private:
    std::shared_ptr<RelayState> state_;
};

}  // namespace

std::function<void(bool ok)> AnswerOnThisThread(std::function<void(bool ok)> done)
{
    auto state = std::make_shared<RelayState>();
    new Relay(std::move(done), state);  // owned by the application object; goes after its event
    auto ticket = std::make_shared<Ticket>(std::move(state));
    return [ticket](bool ok) { ticket->Answer(ok); };
}

}  // namespace platform
