#include "dirwalker.h"

#include <cerrno>
#include <cstring>

#include "boundedformat.h"
#include "dirscope.h"
#include "platform.h"
#include "wildmatch.h"

namespace {
// Descriptors kept free for the work on each file besides the listings:
// the standard streams, the input, the output file and the short-lived
// ones opened while a PNG is put in place.
constexpr unsigned long reserved = 12;
}  // namespace

void dirwalker::walk(const char* dir, const char* pattern, void* context)
{
    // A level takes at least two characters of the path ("\x").
    unsigned long wanted = recurse ? walkbound / 2 + reserved + 4 : reserved + 4;
    unsigned long limit = plat::raisedescriptorlimit(wanted);
    holdable_ = limit > reserved + 1 ? static_cast<int>(limit - reserved) : 1;
    walk(nullptr, nullptr, dir, pattern, context);
}

// Opens one level, first letting go of the farthest level above it that
// holds a descriptor when the listings hold as many as they may, or when
// the system has none left.  The parent always stays open: the level is
// opened through it.
bool dirwalker::openlevel(plat::listing& list, plat::listing* parent, const char* name, const char* search,
                          plat::findentry& entry) const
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
    while (!list.open(parent, name, search, entry)) {
        if ((errno != EMFILE && errno != ENFILE) || !suspendone())
            return false;
    }
    return true;
}

// Each level holds its directory open while its entries are dealt with: a
// subdirectory is opened through its parent, and every file is read and its
// PNGs written in the directory held open (the drivers' paths are resolved
// there, see dirscope.h).  One directory is open per level of the descent,
// as far as the descriptor limit allows (see walk above).
void dirwalker::walk(plat::listing* parent, const char* name, const char* dir, const char* pattern, void* context)
{
    // A search text or subdirectory path cut by the bound could name another
    // directory that exists, so such a directory is skipped like one that
    // cannot be listed.
    char search[walkbuffersize];
    if (!boundedformat(search, walkbound, "%s\\*", dir)) {
        if (unlisted)
            unlisted(dir, context);
        return;
    }

    plat::listing list;
    plat::findentry entry;
    if (!openlevel(list, parent, name, search, entry)) {
        if (unlisted)
            unlisted(dir, context);
        return;
    }

    // A level suspended while the walk was deeper is opened again before
    // it is used; one that is no longer the same directory ends here.
    do {
        if (entry.name[0] == '.') {
            if (hidden && entry.kind == plat::entrykind::file)
                hidden(dir, entry.name, context);
            continue;
        }
        if (entry.kind == plat::entrykind::directory) {
            if (!recurse)
                continue;
            // The entry's name is taken from the composed path, which stays
            // as it is while the subdirectory is walked.
            char subdir[walkbuffersize];
            if (boundedformat(subdir, walkbound, "%s\\%s", dir, entry.name))
                walk(&list, subdir + std::strlen(dir) + 1, subdir, pattern, context);
            else if (unlisted)
                unlisted(subdir, context);
            if (!list.resume())
                break;
        } else if (entry.kind == plat::entrykind::file) {
            if (wildmatch(pattern, entry.name)) {
                plat::dirscope here(list, dir);
                driver_(dir, entry.name, context);
            }
        }
    } while (list.next(entry));
    if (list.broken() && unlisted)
        unlisted(dir, context);
}
