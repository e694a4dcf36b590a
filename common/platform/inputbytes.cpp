#include "inputbytes.h"

#include <cerrno>
#include <new>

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

// Read in steps, the buffer grown as the bytes come, so that the limit holds
// whatever the file's size says and a file that grows meanwhile is cut off.
// The first step takes the expected size and the read that finds the end;
// without one, the steps start small and double, so that a small file
// costs no large buffer to be cleared.
readoutcome readstream(std::FILE* stream, std::size_t limit, bytebuffer& bytes,
                       std::size_t expected) noexcept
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
