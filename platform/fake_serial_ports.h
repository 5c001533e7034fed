// A scripted serial port for tests, installed with SetSerialPorts.
#pragma once

#include "platform/serial_port.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// A scripted port for tests. Reads replay the script one step per ReadFile call;
// once it is used up, a stream function (if set) supplies the bytes, otherwise
// reads succeed with nothing. Each operation can be made to fail. Every call is
// recorded by name. Safe to use from several threads.
class FakeSerialPorts final : public SerialPorts {
public:
    struct ReadStep {
        std::string bytes;
        bool ok = true;  // false: this ReadFile fails
    };

    // What the fake does; set before use or under the fake's own calls only.
    std::u16string deviceName = u"com7:";  // the one name that opens
    bool busy = false;                     // another program holds the device
    bool failSetupComm = false;
    bool failSetCommState = false;
    bool failSetCommTimeouts = false;
    bool failEscape = false;
    bool failPurge = false;
    // GetCommState succeeds this many more times, then fails (a device gone).
    long long commStateLeft = -1;  // -1: always succeeds
    DCB driverState{28, 4800, true, true, RTS_CONTROL_HANDSHAKE, true, false, 7, EVENPARITY, TWOSTOPBITS, 0x11, 0x13};
    // Runs at the start of every ReadFile, outside the fake's lock, so that a
    // test can keep a reader inside a read while another thread acts.
    std::function<void()> duringRead;

    void Script(std::vector<ReadStep> steps);
    // Called with the most a read may give when the script is used up.
    void Stream(std::function<std::string(std::uint32_t)> source);
    // Makes GetCommState fail from now on (the device went away).
    void Unplug();

    std::vector<std::string> Calls() const;
    std::size_t CountCalls(const std::string& name) const;
    DCB AppliedState() const;
    COMMTIMEOUTS AppliedTimeouts() const;
    std::vector<std::uint32_t> Escapes() const;
    std::vector<std::uint32_t> Purges() const;
    std::vector<std::uint32_t> QueueSizes() const;  // in, out of the last SetupComm
    bool IsOpen() const;
    std::u16string OpenedName() const;
    // How many CloseHandle calls came while a ReadFile was under way on another thread.
    int ClosesWhileReading() const { return closesWhileReading_.load(); }
    std::uint32_t OpenedAccess() const;
    std::uint32_t OpenedShareMode() const;

    HANDLE Open(const std::u16string& name, std::uint32_t access, std::uint32_t shareMode,
                std::uint32_t creation) override;
    bool Close(HANDLE h) override;
    bool SetupComm(HANDLE h, std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool GetCommState(HANDLE h, DCB& dcb) override;
    bool SetCommState(HANDLE h, const DCB& dcb) override;
    bool GetCommTimeouts(HANDLE h, COMMTIMEOUTS& t) override;
    bool SetCommTimeouts(HANDLE h, const COMMTIMEOUTS& t) override;
    bool EscapeCommFunction(HANDLE h, std::uint32_t func) override;
    bool PurgeComm(HANDLE h, std::uint32_t flags) override;
    bool ReadFile(HANDLE h, void* buffer, std::uint32_t toRead, std::uint32_t& read) override;

private:
    bool Valid(HANDLE h) const;  // with lock_ held
    void Record(const std::string& call);

    std::atomic<int> readsUnderWay_{0};
    std::atomic<int> closesWhileReading_{0};
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::deque<ReadStep> script_;
    std::function<std::string(std::uint32_t)> stream_;
    bool open_ = false;
    HANDLE handle_ = nullptr;
    std::uintptr_t nextHandle_ = 0x100;
    std::u16string openedName_;
    std::uint32_t openedAccess_ = 0;
    std::uint32_t openedShare_ = 0;
    DCB applied_;
    COMMTIMEOUTS timeouts_;
    std::vector<std::uint32_t> escapes_;
    std::vector<std::uint32_t> purges_;
    std::vector<std::uint32_t> queues_;
};

}  // namespace platform
