#include "inputbytes.h"

#include <cerrno>
#include <new>

#include "filehold.h"
#include "platform.h"

namespace plat {

readoutcome readinput(const char* path, std::size_t limit, std::vector<unsigned char>& bytes) noexcept
{
    errno = 0;
    filehold file = inputheld(path);
    if (!file)
        return errno == ENOENT ? readoutcome::absent : readoutcome::unreadable;
    return readstream(file.get(), limit, bytes);
}

// Read in steps, the buffer grown as the bytes come, so that the limit holds
// whatever the file's size says and a file that grows meanwhile is cut off.
readoutcome readstream(std::FILE* stream, std::size_t limit, std::vector<unsigned char>& bytes) noexcept
{
    constexpr std::size_t step = 1 << 16;
    try {
        bytes.clear();
        if (std::fseek(stream, 0, SEEK_SET) != 0)
            return readoutcome::failed;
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
        }
    } catch (const std::bad_alloc&) {
        bytes = {};
        return readoutcome::outofmemory;
    }
}

}  // namespace plat
