// The reader: a background thread that reads the serial port over and over
// and keeps the latest text holding an RMC or GSA sentence for the GUI
// thread's once-a-second update. Once per loop it has the GUI thread process
// its pending messages. The GUI thread starts it, holds it at a pause point
// before the port is closed, lets it run again and stops it at shutdown.
#pragma once

#include "gps/synchronize.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <string>

class TMyThread {
public:
    enum class TRunState { Created, Running, Held, Ended };

    static constexpr std::size_t StackSize = 32768;
    // A read that ends at once because the device failed (unplugged, hung up)
    // is followed by a rest: the normal cycle's pause at first, doubling while
    // the device stays gone, up to this. It is taken in short slices, so that a
    // pause or stop request is never kept waiting longer than one slice.
    static constexpr std::uint32_t LostDeviceRestMs = 500;

    // Created, not yet running, with an empty slot.
    TMyThread();
    // Stops the body and waits for it, if it still runs.
    ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // GUI thread. Clears the pause request and lets a created reader run or a
    // held one go on. Raises when the thread cannot be started.
    void Resume();
    // GUI thread. Asks the reader to park at its next pause point and waits
    // until it is held there or has ended; does nothing unless it is running.
    // Releases a per-pass request it waits in, also when that request is what
    // the GUI thread is running further up its stack.
    void Pause();
    // GUI thread. Asks the body to end, releases a per-pass request, wakes a
    // held reader and waits until the body has ended.
    void Stop();

    TRunState RunState() const;
    // Whether a pause or a stop has been asked for and not lifted since.
    bool HoldRequested() const;
    // The error that ended the body, if one escaped it.
    std::exception_ptr FatalException() const;

    // The latest-text slot. Stored by the reader; read (left in place) or taken
    // (emptied in the same locked step) by the GUI thread.
    // The store also notes the tick count it happened at; the GUI thread can
    // have that back with the text, in the same locked step, to tell a text
    // the reader keeps renewing from one left behind by a receiver gone quiet.
    void StoreNmeaBuffer(std::string text);
    std::string ReadNmeaBuffer(std::uint32_t* storedAt = nullptr) const;
    std::string TakeNmeaBuffer(std::uint32_t* storedAt = nullptr);

    // The per-pass request, run on the GUI thread: process pending messages once.
    static void SyncProcessMessages();

protected:
    // The body; only the thread itself runs it.
    void Execute();

private:
    static void* ThreadMain(void* self);
    // Parks while a pause is requested and no stop; true when it parked.
    bool PausePoint();
    bool Terminated() const;
    void Terminate();
    // The rest after a failed read; ends early on a pause or stop request or
    // when the source is turned off.
    void RestAfterFailedRead(std::uint32_t ms);

    mutable std::mutex slotLock_;
    std::string NmeaBuffer;  // under slotLock_
    std::uint32_t storedAt_ = 0;  // under slotLock_: GetTickCount() at the last store

    mutable std::mutex controlLock_;
    std::condition_variable controlChanged_;
    bool pauseRequested_ = false;   // under controlLock_
    bool stopRequested_ = false;    // under controlLock_ (the terminated flag)
    unsigned long resumes_ = 0;     // under controlLock_: counts Resume calls
    TRunState state_ = TRunState::Created;  // under controlLock_
    SyncRequestPtr request_;        // under controlLock_: the per-pass request waited for
    std::exception_ptr fatal_;      // written by the body before it reports Ended

    pthread_t thread_{};
    bool started_ = false;  // GUI thread only
    bool joined_ = false;   // GUI thread only
};

// Both serial opens, after the port has been opened and set up: releases a
// reader whose body has ended (raising the error that ended it, if any, instead
// of going on), creates a reader when there is none, and lets it run.
void StartGpsThread();
// Before the serial port is closed: holds the reader at a pause point.
void PauseGpsThread();
// At shutdown, after the pause and the close: ends the reader and releases it.
void StopGpsThread();
