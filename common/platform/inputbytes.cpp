#include "inputbytes.h"

#include <cerrno>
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

#ifndef _WIN32
// readstream's steps on a descriptor.  A read that stops short exactly at
// the expected size is the end of a regular file (one that grew meanwhile
// fills the read instead, and is read on); else the end is the read that
// gives nothing.
readoutcome readdescriptor(int fd, std::size_t limit, bytebuffer& bytes, std::uint64_t expected) noexcept
{
    constexpr std::size_t firststep = 1 << 12;
    constexpr std::size_t moststep = 1 << 20;
    try {
        bytes.clear();
        std::size_t step = expected > 0 && expected < limit ? static_cast<std::size_t>(expected) + 1 : firststep;
        for (;;) {
            std::size_t have = bytes.size();
            if (have > limit)
                return readoutcome::toolarge;
            bytes.resize(have + step);
            ssize_t got;
            do
                got = ::read(fd, bytes.data() + have, step);
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                bytes.resize(have);
                return readoutcome::failed;
            }
            bytes.resize(have + static_cast<std::size_t>(got));
            if (got == 0 || (static_cast<std::size_t>(got) < step && bytes.size() == expected))
                return bytes.size() > limit ? readoutcome::toolarge : readoutcome::read;
            if (static_cast<std::size_t>(got) == step)
                step = step < moststep ? step * 2 : moststep;
        }
    } catch (const std::bad_alloc&) {
        bytes = {};
        return readoutcome::outofmemory;
    }
}
#endif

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
    const readoutcome outcome = readdescriptor(fd, limit, bytes, size > 0 ? static_cast<std::uint64_t>(size) : 0);
    ::close(fd);
    return outcome;
#endif
}

// Read in steps, the buffer grown as the bytes come, so that the limit holds
// whatever the file's size says and a file that grows meanwhile is cut off.
// The first step takes the expected size and the read that finds the end;
// without one, the steps start small and double, so that a small file
// costs no large buffer to be cleared.
readoutcome readstream(std::FILE* stream, std::size_t limit, bytebuffer& bytes, std::size_t expected) noexcept
{
    constexpr std::size_t firststep = 1 << 12;
    constexpr std::size_t moststep = 1 << 20;
    try {
        bytes.clear();
        std::size_t step = expected > 0 && expected < limit ? expected + 1 : firststep;
        for (;;) {
            std::size_t have = bytes.size();
            if (have > limit)
                return readoutcome::toolarge;
            bytes.resize(have + step);
            std::size_t got = std::fread(bytes.data() + have, 1, step, stream);
            bytes.resize(have + got);
            if (got < step) {
                if (std::ferror(stream))
                    return readoutcome::failed;
                return bytes.size() > limit ? readoutcome::toolarge : readoutcome::read;
            }
            step = step < moststep ? step * 2 : moststep;
        }
    } catch (const std::bad_alloc&) {
        bytes = {};
        return readoutcome::outofmemory;
    }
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
