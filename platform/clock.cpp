/*
 * Supplies the program's millisecond tick and sleep from CLOCK_MONOTONIC and nanosleep, and sends
 * the free GetTickCount and Sleep through whichever clock is installed, so a clock set with
 * SetClock takes over every caller at once.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {

std::uint32_t SystemClock::TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
    // Cutting the 64-bit millisecond count to 32 bits makes it wrap every 2^32 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(ms);  // wraps like the device's count
}

void SystemClock::Sleep(std::uint32_t ms)
{
    timespec req{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // When a signal interrupts nanosleep, it writes the time left into req, so the loop sleeps
    // only the remainder.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
}

namespace {
SystemClock systemClock;
std::atomic<Clock*> installed{nullptr};
}  // namespace

Clock& CurrentClock()
{
    Clock* c = installed.load(std::memory_order_acquire);
    return c ? *c : systemClock;
}

void SetClock(Clock* clock) { installed.store(clock, std::memory_order_release); }

}  // namespace platform

std::uint32_t GetTickCount() { return platform::CurrentClock().TickCount(); }
void Sleep(std::uint32_t ms) { platform::CurrentClock().Sleep(ms); }
