/*
 * Formats text through vsnprintf and reports whether it fitted whole.
 */
#include "boundedformat.h"

#include <cstdarg>
#include <cstdio>

bool boundedformat(char* buf, std::size_t bound, const char* format, ...)
{
    if (bound == 0)
        return false;
    std::va_list args;
    va_start(args, format);
    int needed = std::vsnprintf(buf, bound, format, args);
    va_end(args);
    if (needed < 0) {
        buf[0] = '\0';
        return false;
    }
    // needed excludes the terminator: with bound 4, three characters fit, four do not.
    return static_cast<std::size_t>(needed) < bound;
}
