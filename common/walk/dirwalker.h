// Walks a directory (and, with recurse on, its whole subtree) and hands each
// file whose name matches a pattern to the tool's per-file driver.
#pragma once

namespace plat {
class listing;
}

// The per-file driver: the directory as the walk received it, the entry's
// name alone, and the context given to walk().
using filedriver = void (*)(const char* dir, const char* name, void* context);

class dirwalker {
public:
    explicit dirwalker(filedriver driver) : driver_(driver) {}

    // Lists dir, calls the driver for every matching file in the order the
    // platform lists them, and descends depth-first into subdirectories when
    // recurse is on.  Directories that cannot be listed are skipped silently.
    void walk(const char* dir, const char* pattern, void* context);

    bool recurse = false;

private:
    // One level: dir opened through parent's listing as its entry name
    // (the start directory has no parent and is opened by its text).
    void walk(const plat::listing* parent, const char* name, const char* dir, const char* pattern, void* context);

    filedriver driver_;
};
