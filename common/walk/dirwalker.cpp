#include "dirwalker.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "wildmatch.h"

namespace {
// Descriptors kept free for the work on each file besides the listings:
// the standard streams, the input, the output file and the short-lived
// ones opened while a PNG is put in place.
constexpr unsigned long reserved = 12;
}  // namespace

dirwalker::dirwalker(const char* dir, const char* pattern, bool recurse) noexcept
    : start_(dir), pattern_(pattern), recurse_(recurse)
{
}

dirwalker::~dirwalker()
{
    scope_.reset();
    while (depth_ > 0)
        leave();
}

// Opens one level, first letting go of the farthest level above it that
// holds a descriptor when the listings hold as many as they may, or when
// the system has none left.  The parent always stays open: the level is
// opened through it.
bool dirwalker::openlevel(level& at, plat::listing* parent, const char* name) const
{
    auto suspendone = [parent] {
        plat::listing* top = parent ? parent->farthestheld() : nullptr;
        if (!top || top == parent)
            return false;
        top->suspend();
        return true;
    };
    while (plat::listing::held() >= holdable_ && suspendone()) {
    }
    while (!at.list.open(parent, name, at.search, at.entry)) {
        if ((errno != EMFILE && errno != ENFILE) || !suspendone())
            return false;
    }
    return true;
}

// A new level for dir, opened through the level above as its entry name
// (the start directory has none and is opened by its text).  A search text
// cut by the bound could name another directory that exists, so such a
// directory is not entered, as one that cannot be listed.
bool dirwalker::enter(const char* dir) noexcept
{
    if (depth_ >= mostlevels)
        return false;
    level& at = levels_[depth_].emplace();
    std::snprintf(at.dir, sizeof at.dir, "%s", dir);
    plat::listing* parent = depth_ > 0 ? &levels_[depth_ - 1]->list : nullptr;
    const char* name = depth_ > 0 ? at.dir + std::strlen(levels_[depth_ - 1]->dir) + 1 : nullptr;
    if (!boundedformat(at.search, walkbound, "%s\\*", dir) || !openlevel(at, parent, name)) {
        levels_[depth_].reset();
        return false;
    }
    ++depth_;
    return true;
}

void dirwalker::leave() noexcept
{
    --depth_;
    levels_[depth_].reset();
}

dirwalker::step dirwalker::unlisted(const char* dir) noexcept
{
    if (dir != missed_)
        std::snprintf(missed_, sizeof missed_, "%s", dir);
    yielded_ = missed_;
    name_ = "";
    return step::unlisted;
}

// Each level holds its directory open while its entries are dealt with: a
// subdirectory is opened through its parent, and every file is read and its
// PNGs written in the directory held open (the tools' paths are resolved
// there, see dirscope.h).  One directory is open per level of the descent,
// as far as the descriptor limit allows (see the header).
dirwalker::step dirwalker::next() noexcept
{
    scope_.reset();
    if (!started_) {
        started_ = true;
        const unsigned long wanted = recurse_ ? walkbound / 2 + reserved + 4 : reserved + 4;
        const unsigned long limit = plat::raisedescriptorlimit(wanted);
        holdable_ = limit > reserved + 1 ? static_cast<int>(limit - reserved) : 1;
        if (!enter(start_))
            return unlisted(start_);
    }
    while (depth_ > 0) {
        level& at = *levels_[depth_ - 1];
        // A level suspended while the walk was deeper is opened again before
        // it is used; one that is no longer the same directory ends here.
        bool more = at.fresh;
        if (!more && at.returning) {
            at.returning = false;
            more = at.list.resume() && at.list.next(at.entry);
        } else if (!more) {
            more = at.list.next(at.entry);
        }
        at.fresh = false;
        if (!more) {
            const bool broken = at.list.broken();
            if (broken)
                std::snprintf(missed_, sizeof missed_, "%s", at.dir);
            leave();
            if (broken)
                return unlisted(missed_);
            continue;
        }
        const plat::findentry& entry = at.entry;
        if (entry.name[0] == '.') {
            if (hiddenfiles && entry.kind == plat::entrykind::file) {
                scope_.emplace(at.list, at.dir);
                yielded_ = at.dir;
                name_ = entry.name;
                return step::hidden;
            }
            continue;
        }
        if (entry.kind == plat::entrykind::directory) {
            if (!recurse_)
                continue;
            char subdir[walkbuffersize];
            at.returning = true;
            if (!boundedformat(subdir, walkbound, "%s\\%s", at.dir, entry.name) || !enter(subdir))
                return unlisted(subdir);
        } else if (entry.kind == plat::entrykind::file && wildmatch(pattern_, entry.name)) {
            scope_.emplace(at.list, at.dir);
            yielded_ = at.dir;
            name_ = entry.name;
            return step::file;
        }
    }
    return step::end;
}
