#include "streamio.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace streamio {

namespace {

// One fseek step never exceeds this, so it fits a 32-bit long.
constexpr long maxstep = 0x40000000L;

#ifdef _WIN32
using offset = long long;
offset tell(std::FILE* stream) { return _ftelli64(stream); }
bool filesize(std::FILE* stream, offset& size)
{
    int fd = _fileno(stream);
    struct _stat64 st;
    if (fd < 0 || _fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    size = st.st_size;
    return true;
}
#else
using offset = off_t;
offset tell(std::FILE* stream) { return ftello(stream); }
bool filesize(std::FILE* stream, offset& size)
{
    // Memory streams have no descriptor (fileno gives -1).
    int fd = fileno(stream);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = st.st_size;
    return true;
}
#endif

// Reads and drops up to size bytes; for streams that cannot seek.
void drop(std::FILE* stream, std::uint64_t size)
{
    unsigned char sink[4096];
    while (size > 0) {
        std::size_t want = size < sizeof sink ? static_cast<std::size_t>(size) : sizeof sink;
        std::size_t got = std::fread(sink, 1, want, stream);
        if (got == 0)
            return;
        size -= got;
    }
}

}  // namespace

void skipforward(std::FILE* stream, std::uint32_t size)
{
    std::uint64_t left = size;
    while (left > 0) {
        long step = left < static_cast<std::uint64_t>(maxstep) ? static_cast<long>(left) : maxstep;
        if (std::fseek(stream, step, SEEK_CUR) != 0) {
            // Pipes, and memory streams asked to go past their end.
            drop(stream, left);
            return;
        }
        left -= static_cast<std::uint64_t>(step);
    }
}

bool seekforward(std::FILE* stream, std::uint32_t size)
{
    std::uint64_t left = size;
    while (left > 0) {
        long step = left < static_cast<std::uint64_t>(maxstep) ? static_cast<long>(left) : maxstep;
        if (std::fseek(stream, step, SEEK_CUR) != 0)
            return false;
        left -= static_cast<std::uint64_t>(step);
    }
    return true;
}

bool stepback(std::FILE* stream, long size) { return std::fseek(stream, -size, SEEK_CUR) == 0; }

bool bytesleft(std::FILE* stream, std::uint64_t& left)
{
    // Only a regular file says truthfully where it ends: glibc's memory
    // streams, for one, put SEEK_END at the furthest position reached so far.
    offset end = 0;
    if (!filesize(stream, end))
        return false;
    offset position = tell(stream);
    if (position < 0)
        return false;
    left = end > position ? static_cast<std::uint64_t>(end - position) : 0;
    return true;
}

bool position(std::FILE* stream, std::uint64_t& at)
{
    offset here = tell(stream);
    if (here < 0)
        return false;
    at = static_cast<std::uint64_t>(here);
    return true;
}

}  // namespace streamio
