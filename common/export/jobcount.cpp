/*
 * Turns the environment's job setting into a number: the parser's 0 means refused, and the
 * processor count, capped at maxjobs, then stands in.
 */
#include "jobcount.h"

#include <cstdio>
#include <cstdlib>

#include "threads.h"

unsigned parsejobs(const char* value) noexcept
{
    if (!value)
        return 0;
    unsigned long jobs = 0;
    bool digits = false;
    for (; *value >= '0' && *value <= '9'; ++value) {
        digits = true;
        jobs = jobs * 10 + static_cast<unsigned long>(*value - '0');
        // Tested after each digit, so jobs enters the next step at 1024 or less and leaves it at
        // 10249 at most: no run of digits can overflow.
        if (jobs > maxjobs)
            return 0;
    }
    if (!digits || *value != '\0' || jobs == 0)
        return 0;
    return static_cast<unsigned>(jobs);
}

unsigned jobsforrun() noexcept
{
    unsigned processors = plat::processorcount();
    unsigned fallback = processors < maxjobs ? processors : maxjobs;
    const char* value = std::getenv("NOLVARCONV_JOBS");
    if (!value || *value == '\0')
        return fallback;
    unsigned jobs = parsejobs(value);
    if (jobs > 0)
        return jobs;
    std::fprintf(stderr, "NOLVARCONV_JOBS=%s is not a number of jobs from 1 to %u: using %u\n", value, maxjobs,
                 fallback);
    return fallback;
}
