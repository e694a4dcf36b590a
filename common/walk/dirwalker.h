// Walks a directory (and, with recurse on, its whole subtree) and yields,
// one at a time, each file whose name matches a pattern.  The walk knows
// nothing of what is done with its files: the tool asks for the next one.
#pragma once

#include <optional>

#include "boundedformat.h"
#include "dirscope.h"
#include "platform.h"

// One directory of the walk's descent, held open while its entries are
// dealt with.
struct walklevel {
    plat::listing list;
    plat::findentry entry;
    char dir[walkbuffersize] = "";
    char search[walkbuffersize] = "";
    bool fresh = true;       // entry is the first one, not yet taken
    bool returning = false;  // a subdirectory was walked: resume first
};

class dirwalker {
public:
    // What next() reached: a matching file, a file whose name begins with
    // "." (only with hiddenfiles on; such names are never matched), a
    // directory of the walk that could not be listed (or whose listing
    // stopped short, see plat::listing::broken; the walk goes on without
    // it), or the end.
    enum class step { file, hidden, unlisted, end };

    // The walk of dir, taking the files whose names match pattern; both
    // must outlive the walker.  Nothing is opened before the first next().
    dirwalker(const char* dir, const char* pattern, bool recurse) noexcept;
    ~dirwalker();
    dirwalker(const dirwalker&) = delete;
    dirwalker& operator=(const dirwalker&) = delete;

    // Goes on to the next file in the order the platform lists them,
    // descending depth-first into subdirectories when recurse is on.
    // While a file is yielded, its directory is held open and is the
    // current directory scope (dirscope.h): the paths composed from dir()
    // and name() are resolved in it, until the next call.
    // A deep tree is walked whole under a low limit on open descriptors:
    // the soft limit is raised as far as the deepest tree the path bound
    // allows needs, and where the hard limit stops short, the levels above
    // the current one let go of their descriptors and are opened again when
    // the walk comes back to them.
    step next() noexcept;

    // The directory as the walk composed it ("<start>\sub\deeper"), of the
    // file or of the directory not listed; valid until the next call.
    const char* dir() const noexcept { return yielded_; }
    // The file's name alone.
    const char* name() const noexcept { return name_; }

    // On: each regular file whose name begins with "." is yielded too, as
    // step::hidden, whatever the pattern.
    bool hiddenfiles = false;

private:
    // A level takes at least two characters of the path ("\x").
    static constexpr int mostlevels = walkbound / 2 + 2;

    using level = walklevel;

    bool enter(const char* dir) noexcept;
    void leave() noexcept;
    bool openlevel(level& at, plat::listing* parent, const char* name) const;
    step unlisted(const char* dir) noexcept;

    const char* start_;
    const char* pattern_;
    bool recurse_;
    bool started_ = false;
    int holdable_ = 1;  // listings that may hold a descriptor at once
    int depth_ = 0;
    std::optional<level> levels_[mostlevels];
    std::optional<plat::dirscope> scope_;
    char missed_[walkbuffersize] = "";  // the directory not listed, when one is yielded
    const char* yielded_ = "";
    const char* name_ = "";
};
