// Wall and processor time of a piece of work.
#pragma once

#include <cstdint>
#include <ctime>

struct cost {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds, user and system

    cost& operator+=(const cost& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

inline double seconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Measures this process from construction to elapsed().
class stopwatch {
public:
    stopwatch() : wall_(seconds(CLOCK_MONOTONIC)), cpu_(seconds(CLOCK_PROCESS_CPUTIME_ID)) {}
    cost elapsed() const { return {seconds(CLOCK_MONOTONIC) - wall_, seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_}; }

private:
    double wall_;
    double cpu_;
};
