// The directory a per-file driver works in.  The walk sets the scope while
// it yields a file; the paths the driver then composes ("<dir>\<name>", and
// the output names beside it) are resolved relative to the directory the
// walk holds open, not by their text.  A working folder's place sets one
// over it for the input's PNGs (workfolder.h); a path is resolved in the
// innermost scope whose directory it names an entry of.  The driver reads and writes in the
// directory it was given, whatever happens to that directory's name
// meanwhile, and knows nothing of descriptors.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

namespace plat {

class dirscope {
public:
    // dir is the text the walk composed for the listing's directory; both
    // must outlive the scope.
    dirscope(const listing& list, const char* dir) noexcept;
    // The same for a directory held by other means than the walk's listing
    // (descriptor, and where the answer to whether its names may be removed
    // is kept): the placing of PNGs whose input's driver has returned.
    dirscope(int descriptor, signed char* removal, const char* dir) noexcept;
    ~dirscope();
    dirscope(const dirscope&) = delete;
    dirscope& operator=(const dirscope&) = delete;

private:
    friend class location;
    int descriptor_;
    signed char* removal_;  // the listing's memory of whether names may be removed
    const char* dir_;
    std::size_t length_;
    const dirscope* outer_;
};

#ifndef _WIN32
// A composed path, resolved to a directory descriptor and a name in it:
// the directory of the current scope when the path names an entry directly
// in it, else the path's own directory, opened by name (a path composed
// outside any walk, or one the tools did not compose from the walk's).
class location {
public:
    location() = default;
    location(const location&) = delete;
    location& operator=(const location&) = delete;
    ~location() { clear(); }

    // False when the path's directory cannot be opened or memory runs out.
    bool find(const char* path) noexcept;
    // The same for a path only opened by name: outside a scope, the whole
    // path relative to the working directory (AT_FDCWD), which the system
    // resolves in one step, without a descriptor of its directory.
    bool findtoopen(const char* path) noexcept;
    void clear() noexcept;

    int dir() const noexcept { return dir_; }
    const char* name() const noexcept { return name_; }

    // Where the answer to whether names may be removed from the directory
    // is kept for as long as the walk holds it (fsabilities.h); null for a
    // directory outside the walk.
    signed char* removalmemory() const noexcept { return removal_; }

private:
    bool resolve(const char* path, bool whole) noexcept;

    int dir_ = -1;
    bool owned_ = false;  // dir_ was opened here and is closed by clear()
    signed char* removal_ = nullptr;
    const char* name_ = nullptr;
    std::string storage_;
};
#endif

}  // namespace plat
