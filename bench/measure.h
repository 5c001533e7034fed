// The two clocks the benchmarks read: the monotonic wall clock and the CPU
// time this process has used.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <ctime>

inline std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// User and system time of the whole process, in seconds.
inline double CpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
