// Bounded composition of paths into fixed buffers, and the bounds the tools
// compose their paths within.
#pragma once

#include <cstddef>

// The walk composes search texts and subdirectory paths within walkbound
// bytes of a buffer of walkbuffersize.
constexpr unsigned walkbuffersize = 512;
constexpr unsigned walkbound = 500;

// The drivers compose input and output paths within driverbound bytes of a
// buffer of pathbuffersize.
constexpr unsigned pathbuffersize = 1024;
constexpr unsigned driverbound = 1000;

// Formats into buf, using at most bound bytes, always terminated.  Returns
// false when the whole text would not fit (the buffer then holds its first
// bound - 1 characters); a cut path must never be used as if it were whole.
bool boundedformat(char* buf, std::size_t bound, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
