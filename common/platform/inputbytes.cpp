#include "inputbytes.h"

#include <cerrno>
#include <cstddef>
#include <new>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "filehold.h"
#include "platform.h"

namespace plat {

readoutcome readinput(const char* path, std::size_t limit, bytebuffer& bytes) noexcept
{
    errno = 0;
    filehold file = inputheld(path);
    if (!file)
        return errno == ENOENT ? readoutcome::absent : readoutcome::unreadable;
    return readstream(file.get(), limit, bytes);
}

namespace {

// Read in steps, the buffer grown as the bytes come, so that the limit holds
// whatever the file's size says and a file that grows meanwhile is cut off.
// The first step takes the expected size and the read that finds the end;
// without one, the steps start small and double, so that a small file
// costs no large buffer to be cleared.  readsome(at, n, atend) reads up to
// n bytes at at and gives how many came (-1 for a read error), atend set
// when the file ended there.
template <class reader>
readoutcome readsteps(std::size_t limit, bytebuffer& bytes, std::size_t expected, reader readsome) noexcept
{
    constexpr std::size_t firststep = 1 << 12;
    constexpr std::size_t moststep = 1 << 20;
    try {
        bytes.clear();
        std::size_t step = expected > 0 && expected < limit ? expected + 1 : firststep;
        for (;;) {
            const std::size_t have = bytes.size();
            if (have > limit)
                return readoutcome::toolarge;
            bytes.resize(have + step);
            bool atend = false;
            const std::ptrdiff_t got = readsome(bytes.data() + have, step, atend);
            bytes.resize(have + (got > 0 ? static_cast<std::size_t>(got) : 0));
            if (got < 0)
                return readoutcome::failed;
            if (atend)
                return bytes.size() > limit ? readoutcome::toolarge : readoutcome::read;
            if (static_cast<std::size_t>(got) == step)
                step = step < moststep ? step * 2 : moststep;
        }
    } catch (const std::bad_alloc&) {
        bytes = {};
        return readoutcome::outofmemory;
    }
}

}  // namespace

readoutcome readinputnolink(const char* path, std::size_t limit, bytebuffer& bytes) noexcept
{
    errno = 0;
#ifdef _WIN32
    filehold file(openinputnolink(path));
    if (!file)
        return errno == ENOENT ? readoutcome::absent : readoutcome::unreadable;
    (void)std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return readstream(file.get(), limit, bytes);
#else
    long long size = 0;
    const int fd = openinputnolinkfd(path, size);
    if (fd < 0)
        return errno == ENOENT ? readoutcome::absent : readoutcome::unreadable;
    // A read that stops short exactly at the size known is the end of a
    // regular file (one that grew meanwhile fills the read instead, and is
    // read on); else the end is the read that gives nothing.
    const std::size_t expected = size > 0 ? static_cast<std::size_t>(size) : 0;
    const readoutcome outcome =
        readsteps(limit, bytes, expected, [fd, &bytes, expected](unsigned char* at, std::size_t n, bool& atend) {
            ssize_t got;
            do
                got = ::read(fd, at, n);
            while (got < 0 && errno == EINTR);
            atend =
                got == 0 || (got > 0 && static_cast<std::size_t>(got) < n &&
                             static_cast<std::size_t>(at - bytes.data()) + static_cast<std::size_t>(got) == expected);
            return static_cast<std::ptrdiff_t>(got);
        });
    ::close(fd);
    return outcome;
#endif
}

readoutcome readstream(std::FILE* stream, std::size_t limit, bytebuffer& bytes, std::size_t expected) noexcept
{
    // A stream's read comes up short only at the end, or at an error.
    return readsteps(limit, bytes, expected, [stream](unsigned char* at, std::size_t n, bool& atend) {
        const std::size_t got = std::fread(at, 1, n, stream);
        if (got < n && std::ferror(stream))
            return std::ptrdiff_t{-1};
        atend = got < n;
        return static_cast<std::ptrdiff_t>(got);
    });
}

std::FILE* openmemory(const unsigned char* bytes, std::size_t size) noexcept
{
#ifdef _WIN32
    (void)bytes;
    (void)size;
    return nullptr;
#else
    // Opened for reading only: the cast lends the bytes, never to be written.
    return size == 0 ? nullptr : fmemopen(const_cast<unsigned char*>(bytes), size, "rb");
#endif
}

}  // namespace plat
