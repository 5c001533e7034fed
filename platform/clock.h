// Tick count and sleep, as the program uses them: a millisecond count that wraps
// at 2^32 and a blocking sleep. Everything that waits or measures time goes
// through here so that tests can run the program's timing on a fake clock.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping as an unsigned 32-bit count.
    virtual std::uint32_t TickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};

// CLOCK_MONOTONIC in milliseconds and nanosleep.
class SystemClock final : public Clock {
public:
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
};

// The clock in use; the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (nullptr goes back to the system clock). Not for use while
// another thread is sleeping on the old one.
void SetClock(Clock* clock);

}  // namespace platform

std::uint32_t GetTickCount();
void Sleep(std::uint32_t ms);
