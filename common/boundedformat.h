// Bounded composition of paths into fixed buffers.
#pragma once

#include <cstddef>

// Formats into buf, using at most bound bytes, always terminated.  Returns
// false when the whole text would not fit (the buffer then holds its first
// bound - 1 characters); a cut path must never be used as if it were whole.
bool boundedformat(char* buf, std::size_t bound, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
