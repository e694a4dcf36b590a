#include "dirwalker.h"

#include "boundedformat.h"
#include "platform.h"
#include "wildmatch.h"

void dirwalker::walk(const char* dir, const char* pattern, void* context)
{
    // A search text or subdirectory path cut by the bound could name another
    // directory that exists, so such a directory is skipped like one that
    // cannot be listed.
    char search[walkbuffersize];
    if (!boundedformat(search, walkbound, "%s\\*", dir))
        return;

    plat::listing list;
    plat::findentry entry;
    if (!list.open(search, entry))
        return;

    do {
        if (entry.name[0] == '.')
            continue;
        if (entry.kind == plat::entrykind::directory) {
            if (!recurse)
                continue;
            char subdir[walkbuffersize];
            if (boundedformat(subdir, walkbound, "%s\\%s", dir, entry.name))
                walk(subdir, pattern, context);
        } else if (entry.kind == plat::entrykind::file) {
            if (wildmatch(pattern, entry.name))
                driver_(dir, entry.name, context);
        }
    } while (list.next(entry));
}
