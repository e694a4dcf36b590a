// What tells one state of a file from another: the file itself (device and
// inode), its size and its modification time, and the time its status last
// changed.  A file replaced, or written to, since its identity was taken
// has another (unless the write kept the size and fell within one tick of
// the file system's clock, which no status can show).
#pragma once

#include <cstdint>
#include <cstdio>

namespace plat {

struct fileidentity {
    bool known = false;
    std::uint64_t device = 0;  // 0 on Windows, which does not say
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;      // the modification time
    std::int64_t nanoseconds = 0;  // 0 where the system keeps whole seconds
    // The status change time: a write whose modification time was set back
    // afterwards still moves it.  So does giving the file another name, so
    // a file is judged with it only up to the moment it is renamed.
    std::int64_t changeseconds = 0;
    std::int64_t changenanoseconds = 0;
    // Who may read it: its permission bits and its owner (0 on Windows).
    std::uint32_t mode = 0777;
    std::uint64_t owner = 0;

    bool operator==(const fileidentity&) const = default;
};

// The identity of the open file; known is false when it cannot be had.
fileidentity identify(std::FILE* file) noexcept;

}  // namespace plat
