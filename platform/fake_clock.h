// A clock for tests: time stands still until somebody sleeps on it, then moves
// on by exactly the time slept. The start can be set near 2^32 to test wrapping.
// Safe to use from several threads.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <cstdint>

namespace platform {

class FakeClock final : public Clock {
public:
    explicit FakeClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t TickCount() override { return now_.load(); }
    void Sleep(std::uint32_t ms) override
    {
        now_.fetch_add(ms);
        slept_.fetch_add(ms);
    }
    void Advance(std::uint32_t ms) { now_.fetch_add(ms); }
    void Set(std::uint32_t now) { now_.store(now); }
    // Total milliseconds slept on this clock.
    std::uint64_t Slept() const { return slept_.load(); }

private:
    std::atomic<std::uint32_t> now_;
    std::atomic<std::uint64_t> slept_{0};
};

// Installs a fake clock for the lifetime of a scope.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(std::uint32_t start = 0) : clock(start) { SetClock(&clock); }
    ~ScopedFakeClock() { SetClock(nullptr); }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;
    FakeClock clock;
};

}  // namespace platform
