// Reading a whole input file into memory, bounded: the PNGs and asset files
// that pngback reads whole.  The file is opened as the tools open every
// input (plat::openinput: a regular file only, never a FIFO or a device,
// found through the directory the walk holds open).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace plat {

// An allocator whose new elements are left as they are instead of zeroed:
// the bytes of a file are read over them at once, and clearing megabytes
// first would only cost time.
template <class T>
struct uninitialized : std::allocator<T> {
    uninitialized() = default;
    template <class U>
    uninitialized(const uninitialized<U>&) noexcept
    {}
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A file's bytes as read whole.
using bytebuffer = std::vector<unsigned char, uninitialized<unsigned char>>;

enum class readoutcome {
    read,         // bytes hold the whole file
    absent,       // nothing stands at the name
    unreadable,   // it cannot be opened, or is no regular file
    toolarge,     // it holds more than the limit
    failed,       // a read failed
    outofmemory,  // the bytes could not be held
};

// Reads the whole file at path (the tools' backslash form) into bytes,
// refusing one of more than limit bytes.  Never throws; prints nothing.
readoutcome readinput(const char* path, std::size_t limit, bytebuffer& bytes) noexcept;

// Reads the whole file at path as readinput does, but a link at its name
// is not followed (plat::openinputnolink).  Where it cannot be opened, the
// outcome is absent or unreadable with errno telling why (ELOOP for a
// link).  On POSIX it is read straight from its descriptor: no stream.
readoutcome readinputnolink(const char* path, std::size_t limit, bytebuffer& bytes) noexcept;

// Reads stream, just opened and not read from yet, to its end into bytes,
// refusing more than limit bytes; the stream is left at its end.  expected: the size the file
// is thought to have (0: not known), which only saves steps.
readoutcome readstream(std::FILE* stream, std::size_t limit, bytebuffer& bytes, std::size_t expected = 0) noexcept;

// A stream that reads size bytes from memory, for readers that take a
// stream; null where the system has none (Windows), for no bytes, or when
// memory runs out.  The bytes must outlive it; it never writes them.
std::FILE* openmemory(const unsigned char* bytes, std::size_t size) noexcept;

}  // namespace plat
