// Walks a directory (and, with recurse on, its whole subtree) and hands each
// file whose name matches a pattern to the tool's per-file driver.
#pragma once

namespace plat {
class listing;
struct findentry;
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
    // A deep tree is walked whole under a low limit on open descriptors:
    // the soft limit is raised as far as the deepest tree the path bound
    // allows needs, and where the hard limit stops short, the levels above
    // the current one let go of their descriptors and are opened again when
    // the walk comes back to them.
    void walk(const char* dir, const char* pattern, void* context);

    bool recurse = false;

    // Called, when set, with a directory of the walk that could not be
    // listed, or whose listing stopped short (see plat::listing::broken),
    // and the context; the walk goes on without it as it does unset.
    void (*unlisted)(const char* dir, void* context) = nullptr;

    // Called, when set, with each regular file whose name begins with "."
    // (which the walk never hands to the driver), its directory and the
    // context.
    void (*hidden)(const char* dir, const char* name, void* context) = nullptr;

private:
    // One level: dir opened through parent's listing as its entry name
    // (the start directory has no parent and is opened by its text).
    void walk(plat::listing* parent, const char* name, const char* dir, const char* pattern, void* context);
    bool openlevel(plat::listing& list, plat::listing* parent, const char* name, const char* search,
                   plat::findentry& entry) const;

    filedriver driver_;
    int holdable_ = 1;  // listings that may hold a descriptor at once
};
