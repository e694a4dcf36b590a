#include "dirwalker.h"

#include "boundedformat.h"
#include "dirscope.h"
#include "platform.h"
#include "wildmatch.h"

void dirwalker::walk(const char* dir, const char* pattern, void* context)
{
    walk(nullptr, nullptr, dir, pattern, context);
}

// Each level holds its directory open while its entries are dealt with: a
// subdirectory is opened through its parent, and every file is read and its
// PNGs written in the directory held open (the drivers' paths are resolved
// there, see dirscope.h).  One directory is open per level of the descent.
void dirwalker::walk(const plat::listing* parent, const char* name, const char* dir, const char* pattern, void* context)
{
    // A search text or subdirectory path cut by the bound could name another
    // directory that exists, so such a directory is skipped like one that
    // cannot be listed.
    char search[walkbuffersize];
    if (!boundedformat(search, walkbound, "%s\\*", dir))
        return;

    plat::listing list;
    plat::findentry entry;
    if (!list.open(parent, name, search, entry))
        return;

    do {
        if (entry.name[0] == '.')
            continue;
        if (entry.kind == plat::entrykind::directory) {
            if (!recurse)
                continue;
            char subdir[walkbuffersize];
            if (boundedformat(subdir, walkbound, "%s\\%s", dir, entry.name))
                walk(&list, entry.name, subdir, pattern, context);
        } else if (entry.kind == plat::entrykind::file) {
            if (wildmatch(pattern, entry.name)) {
                plat::dirscope here(list, dir);
                driver_(dir, entry.name, context);
            }
        }
    } while (list.next(entry));
}
