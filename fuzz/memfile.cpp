/*
 * Holds one anonymous memory descriptor for the object's life, rewrites its content on each fill,
 * and aborts the process when a system call fails.
 */
#include "memfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::abort();
}

}  // namespace

memfile::memfile()
{
    fd_ = memfd_create("fuzzinput", 0);
    if (fd_ < 0)
        fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

memfile::~memfile()
{
    if (fd_ >= 0)
        close(fd_);
}

void memfile::fill(const std::uint8_t* data, std::size_t size)
{
    // Without the cut, a shorter input would keep the tail of a longer earlier one.
    if (ftruncate(fd_, 0) != 0)
        fail("ftruncate");
    std::size_t done = 0;
    while (done < size) {
        // A short write is no error; the loop resumes at done.
        ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            fail("pwrite");
        done += static_cast<std::size_t>(n);
    }
}
