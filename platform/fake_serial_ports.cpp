/*
 * Implements the scripted port. Each override takes the lock, records its call name and checks the
 * handle against the one open handle. It then fails on its flag or stores what it was given for
 * the getters to return. ReadFile serves script steps first, then the stream, and splits long
 * steps across reads. It also counts the reads under way so that Close can note closes that
 * overlap them.
 */
#include "platform/fake_serial_ports.h"

#include <algorithm>

namespace platform {

void FakeSerialPorts::Script(std::vector<ReadStep> steps)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Replaces every remaining step, including the queued rest of a partly read step.
    script_.assign(steps.begin(), steps.end());
}

void FakeSerialPorts::Stream(std::function<std::string(std::uint32_t)> source)
{
    std::lock_guard<std::mutex> guard(lock_);
    stream_ = std::move(source);
}

void FakeSerialPorts::Unplug()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Zero makes every later GetCommState fail, where a negative count would never run out.
    commStateLeft = 0;
}

std::vector<std::string> FakeSerialPorts::Calls() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

std::size_t FakeSerialPorts::CountCalls(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), name));
}

DCB FakeSerialPorts::AppliedState() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return applied_;
}

COMMTIMEOUTS FakeSerialPorts::AppliedTimeouts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return timeouts_;
}

std::vector<std::uint32_t> FakeSerialPorts::Escapes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return escapes_;
}

std::vector<std::uint32_t> FakeSerialPorts::Purges() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return purges_;
}

std::vector<std::uint32_t> FakeSerialPorts::QueueSizes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return queues_;
}

bool FakeSerialPorts::IsOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

std::u16string FakeSerialPorts::OpenedName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedName_;
}

std::uint32_t FakeSerialPorts::OpenedAccess() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedAccess_;
}

std::uint32_t FakeSerialPorts::OpenedShareMode() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return openedShare_;
}

// A handle counts only while the port is open and only if it equals the last one Open gave out, so
// a closed or earlier handle fails every call.
bool FakeSerialPorts::Valid(HANDLE h) const { return open_ && h == handle_; }

void FakeSerialPorts::Record(const std::string& call) { calls_.push_back(call); }

HANDLE FakeSerialPorts::Open(const std::u16string& name, std::uint32_t access, std::uint32_t shareMode,
                             std::uint32_t creation)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("CreateFileW");
    // The name and modes are stored even when the open is refused, so a test can check what a
    // failed open asked for.
    openedName_ = name;
    openedAccess_ = access;
    openedShare_ = shareMode;
    // A second open while the first is still open fails, as does a busy device.
    if (name != deviceName || busy || open_ || creation != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    open_ = true;
    // Each successful open gets a fresh handle (0x100, then 0x101, ...), so a handle from an
    // earlier open never matches after reopening.
    handle_ = reinterpret_cast<HANDLE>(nextHandle_++);
    return handle_;
}

bool FakeSerialPorts::Close(HANDLE h)
{
    // The count is read before waiting for lock_, so a close that arrives while a reader sits in
    // duringRead, outside the lock, is counted.
    if (readsUnderWay_.load() > 0)
        ++closesWhileReading_;
    std::lock_guard<std::mutex> guard(lock_);
    Record("CloseHandle");
    if (!Valid(h))
        return false;
    open_ = false;
    return true;
}

bool FakeSerialPorts::SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("SetupComm");
    if (!Valid(h) || failSetupComm)
        return false;
    queues_ = {inQueue, outQueue};
    return true;
}

bool FakeSerialPorts::GetCommState(HANDLE h, DCB& dcb)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("GetCommState");
    // With commStateLeft 2, two calls succeed and the third fails; -1 skips the countdown.
    if (!Valid(h) || commStateLeft == 0)
        return false;
    if (commStateLeft > 0)
        --commStateLeft;
    dcb = driverState;
    return true;
}

bool FakeSerialPorts::SetCommState(HANDLE h, const DCB& dcb)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("SetCommState");
    if (!Valid(h) || failSetCommState)
        return false;
    applied_ = dcb;
    return true;
}

bool FakeSerialPorts::GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("GetCommTimeouts");
    if (!Valid(h))
        return false;
    t = timeouts_;
    return true;
}

bool FakeSerialPorts::SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("SetCommTimeouts");
    if (!Valid(h) || failSetCommTimeouts)
        return false;
    timeouts_ = t;
    return true;
}

bool FakeSerialPorts::EscapeCommFunction(HANDLE h, std::uint32_t func)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("EscapeCommFunction");
    if (!Valid(h) || failEscape)
        return false;
    escapes_.push_back(func);
    return true;
}

bool FakeSerialPorts::PurgeComm(HANDLE h, std::uint32_t flags)
{
    std::lock_guard<std::mutex> guard(lock_);
    Record("PurgeComm");
    if (!Valid(h) || failPurge)
        return false;
    purges_.push_back(flags);
    return true;
}

bool FakeSerialPorts::ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t& read)
{
    ++readsUnderWay_;
    // Done lowers the count on every return path, including the early failures below.
    struct Done {
        std::atomic<int>& count;
        ~Done() { --count; }
    } done{readsUnderWay_};
    if (duringRead)
        duringRead();
    std::lock_guard<std::mutex> guard(lock_);
    Record("ReadFile");
    read = 0;
    if (!Valid(h))
        return false;
    std::string bytes;
    // Each call consumes one script step, and a failing step ends the call with false. The stream
    // is asked only once the script is empty, and it is given toRead as the most it may return.
    if (!script_.empty()) {
        ReadStep step = std::move(script_.front());
        script_.pop_front();
        if (!step.ok)
            return false;
        bytes = std::move(step.bytes);
    } else if (stream_) {
        bytes = stream_(toRead);
    }
    // A step longer than the read leaves its rest for the next read.
    if (bytes.size() > toRead) {
        // With toRead 4 and the bytes "$GPGGA", this copies "$GPG" and queues "GA" as the next
        // step, ahead of any stream output.
        script_.push_front(ReadStep{bytes.substr(toRead), true});
        bytes.resize(toRead);
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
    read = static_cast<std::uint32_t>(bytes.size());
    return true;
}

}  // namespace platform
