/*
 * Lets a worker thread have a function run on the GUI thread and wait for it. QueueSynchronize
 * queues a shared request and posts one queued call to CheckSynchronize, which runs the oldest
 * pending request on the GUI thread. WaitSynchronize blocks the worker until that run ends or the
 * request is released. ReleaseSynchronize lets a waiter go without waiting for the run. One lock
 * guards the queue and every request's stage and error.
 */
#include "gps/synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

class SyncRequest {
public:
    // Pending until CheckSynchronize takes it, Running during its method, then Done. Released can
    // follow Pending or Running and is final.
    enum class Stage { Pending, Running, Done, Released };
    explicit SyncRequest(std::function<void()> m) : method(std::move(m)) {}
    const std::function<void()> method;
    Stage stage = Stage::Pending;  // under syncLock
    std::exception_ptr error;      // under syncLock
};

namespace {

std::mutex syncLock;
std::condition_variable syncChanged;
std::deque<SyncRequestPtr> pending;  // under syncLock

}  // namespace

SyncRequestPtr QueueSynchronize(std::function<void()> method)
{
    auto request = std::make_shared<SyncRequest>(std::move(method));
    std::lock_guard<std::mutex> guard(syncLock);
    pending.push_back(request);
    // Posted under the lock, so that the GUI thread, which takes the lock in
    // CheckSynchronize, is seen to come after everything the post did here.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    return request;
}

// True only when the method ran to its end. An exception the method raised is raised again here,
// on the waiting thread. A released request gives false.
bool WaitSynchronize(const SyncRequestPtr& request)
{
    std::exception_ptr error;
    bool ran = false;
    {
        std::unique_lock<std::mutex> lock(syncLock);
        syncChanged.wait(lock, [&] {
            return request->stage == SyncRequest::Stage::Done || request->stage == SyncRequest::Stage::Released;
        });
        ran = request->stage == SyncRequest::Stage::Done;
        if (ran)
            error = request->error;
    }
    if (error)
        std::rethrow_exception(error);
    return ran;
}

// A pending request leaves the queue unrun. A running one goes on running, but its waiter returns
// at once. A done request stays Done.
void ReleaseSynchronize(const SyncRequestPtr& request)
{
    if (!request)
        return;
    std::lock_guard<std::mutex> guard(syncLock);
    if (request->stage == SyncRequest::Stage::Pending) {
        pending.erase(std::remove(pending.begin(), pending.end(), request), pending.end());
        request->stage = SyncRequest::Stage::Released;
    } else if (request->stage == SyncRequest::Stage::Running) {
        request->stage = SyncRequest::Stage::Released;
    }
    syncChanged.notify_all();
}

bool SynchronizePending()
{
    std::lock_guard<std::mutex> guard(syncLock);
    return !pending.empty();
}

// False when the queue is empty, as after the request a post was made for has been released.
bool CheckSynchronize()
{
    SyncRequestPtr request;
    {
        std::lock_guard<std::mutex> guard(syncLock);
        if (pending.empty())
            return false;
        request = pending.front();
        pending.pop_front();
        request->stage = SyncRequest::Stage::Running;
    }
    // Run without the lock: the request may process messages, and a command
    // handled in there may release this very request.
    std::exception_ptr error;
    try {
        request->method();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(syncLock);
    // A request released during its run stays Released, and its error is dropped.
    if (request->stage == SyncRequest::Stage::Running) {
        request->stage = SyncRequest::Stage::Done;
        request->error = error;
    }
    syncChanged.notify_all();
    return true;
}
