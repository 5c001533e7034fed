#include "gps/reader_thread.h"

#include "gps/com_port.h"
#include "core/shared_state.h"
#include "platform/clock.h"
#include "core/text_helpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <system_error>

TMyThread::TMyThread() = default;

TMyThread::~TMyThread()
{
    if (started_ && !joined_)
        Stop();
}

void* TMyThread::ThreadMain(void* self)
{
    auto* thread = static_cast<TMyThread*>(self);
    std::exception_ptr fatal;
    try {
        thread->Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(thread->controlLock_);
    thread->fatal_ = fatal;
    thread->state_ = TRunState::Ended;
    thread->request_.reset();
    thread->controlChanged_.notify_all();
    return nullptr;
}

void TMyThread::Resume()
{
    std::lock_guard<std::mutex> guard(controlLock_);
    pauseRequested_ = false;
    if (state_ == TRunState::Created) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            throw std::runtime_error("Cannot start the GPS reader thread");
        // Below the system's least stack the request fails; the least is used then.
        if (pthread_attr_setstacksize(&attr, StackSize) != 0)
            pthread_attr_setstacksize(&attr, std::max<std::size_t>(StackSize, PTHREAD_STACK_MIN));
        const int err = pthread_create(&thread_, &attr, &TMyThread::ThreadMain, this);
        pthread_attr_destroy(&attr);
        if (err != 0)
            throw std::system_error(err, std::generic_category(), "Cannot start the GPS reader thread");
        started_ = true;
        state_ = TRunState::Running;
    } else if (state_ == TRunState::Held) {
        // Running from here on, so that a pause right after this one waits for
        // the reader to park again rather than taking the old hold for a new one.
        state_ = TRunState::Running;
        ++resumes_;
        controlChanged_.notify_all();
    }
}

void TMyThread::Pause()
{
    std::unique_lock<std::mutex> lock(controlLock_);
    if (state_ != TRunState::Running)
        return;
    pauseRequested_ = true;
    ReleaseSynchronize(request_);
    controlChanged_.wait(lock, [&] { return state_ == TRunState::Held || state_ == TRunState::Ended; });
}

void TMyThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        stopRequested_ = true;
        ReleaseSynchronize(request_);
        if (state_ == TRunState::Held)
            state_ = TRunState::Running;
        controlChanged_.notify_all();
    }
    if (started_ && !joined_) {
        pthread_join(thread_, nullptr);
        joined_ = true;
    }
    std::lock_guard<std::mutex> guard(controlLock_);
    state_ = TRunState::Ended;
}

TMyThread::TRunState TMyThread::RunState() const
{
    std::lock_guard<std::mutex> guard(controlLock_);
    return state_;
}

bool TMyThread::HoldRequested() const
{
    std::lock_guard<std::mutex> guard(controlLock_);
    return pauseRequested_ || stopRequested_;
}

std::exception_ptr TMyThread::FatalException() const
{
    std::lock_guard<std::mutex> guard(controlLock_);
    return fatal_;
}

void TMyThread::StoreNmeaBuffer(std::string text)
{
    const std::uint32_t now = GetTickCount();
    std::lock_guard<std::mutex> guard(slotLock_);
    NmeaBuffer = std::move(text);
    storedAt_ = now;
}

std::string TMyThread::ReadNmeaBuffer(std::uint32_t* storedAt) const
{
    std::lock_guard<std::mutex> guard(slotLock_);
    if (storedAt)
        *storedAt = storedAt_;
    return NmeaBuffer;
}

std::string TMyThread::TakeNmeaBuffer(std::uint32_t* storedAt)
{
    std::lock_guard<std::mutex> guard(slotLock_);
    if (storedAt)
        *storedAt = storedAt_;
    std::string text = std::move(NmeaBuffer);
    NmeaBuffer.clear();
    return text;
}

void TMyThread::SyncProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool TMyThread::Terminated() const
{
    std::lock_guard<std::mutex> guard(controlLock_);
    return stopRequested_;
}

void TMyThread::Terminate()
{
    std::lock_guard<std::mutex> guard(controlLock_);
    stopRequested_ = true;
}

bool TMyThread::PausePoint()
{
    std::unique_lock<std::mutex> lock(controlLock_);
    if (!pauseRequested_ || stopRequested_)
        return false;
    const unsigned long ticket = resumes_;
    state_ = TRunState::Held;
    controlChanged_.notify_all();
    controlChanged_.wait(lock, [&] { return resumes_ != ticket || stopRequested_; });
    return true;
}

void TMyThread::RestAfterFailedRead(std::uint32_t ms)
{
    for (std::uint32_t rested = 0; rested < ms; rested += ReadPauseMs) {
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            if (pauseRequested_ || stopRequested_)
                return;
        }
        if (!GpsRunning)
            return;
        Sleep(ReadPauseMs);
    }
}

void TMyThread::Execute()
{
    if (!GpsRunning)
        Terminate();
    // ReadCOMPort parks here after each of its passes while a pause is asked for.
    ScopedReadPassHook passPoint([this] { PausePoint(); });
    // Reads in a row that ended at once for want of a usable port.
    unsigned failedReads = 0;
    while (!Terminated()) {
        if (PausePoint()) {
            failedReads = 0;  // let run again on a port opened afresh
            continue;
        }

        SyncRequestPtr request;
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            // No new request once a pause or stop is asked for: nobody would serve it.
            if (!pauseRequested_ && !stopRequested_)
                request_ = request = QueueSynchronize(&TMyThread::SyncProcessMessages);
        }
        if (request) {
            WaitSynchronize(request);
            std::lock_guard<std::mutex> guard(controlLock_);
            request_.reset();
        }

        if (!GpsRunning)
            Terminate();
        bool read = false;
        {
            std::lock_guard<std::mutex> guard(controlLock_);
            read = !pauseRequested_ && !stopRequested_;
        }
        if (read && !UseGpsApi) {
            bool portFailed = false;
            try {
                std::string text = Trim(ReadCOMPort(&portFailed));
                if (text.find("$GPRMC") != std::string::npos || text.find("$GPGSA") != std::string::npos)
                    StoreNmeaBuffer(std::move(text));
            } catch (...) {
                // A failed read or filter leaves the slot as it was; the next loop goes on.
            }
            // A device that went away makes every read return at once; without
            // a rest the reader and the GUI thread would hand requests to each
            // other as fast as they can, a whole core's worth.
            if (portFailed) {
                const unsigned doublings = std::min(failedReads, 16u);
                RestAfterFailedRead(std::min<std::uint32_t>(ReadPauseMs << doublings, LostDeviceRestMs));
                ++failedReads;
            } else {
                failedReads = 0;
            }
        }
    }
}

void StartGpsThread()
{
    if (GpsThread && GpsThread->RunState() == TMyThread::TRunState::Ended) {
        const std::exception_ptr fatal = GpsThread->FatalException();
        GpsThread->Stop();
        delete GpsThread;
        GpsThread = nullptr;
        if (fatal)
            std::rethrow_exception(fatal);
    }
    if (!GpsThread)
        GpsThread = new TMyThread();
    GpsThread->Resume();
}

void PauseGpsThread()
{
    if (GpsThread)
        GpsThread->Pause();
}

void StopGpsThread()
{
    if (!GpsThread)
        return;
    GpsThread->Stop();
    delete GpsThread;
    GpsThread = nullptr;
}
