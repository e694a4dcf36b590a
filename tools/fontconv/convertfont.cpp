#include "convertfont.h"

#include <cstdio>
#include <memory>
#include <new>

#include "driverpaths.h"
#include "fontfile.h"

void convertfont(const char* dir, const char* name)
{
    char inputpath[pathbuffersize];
    if (!composeinputpath(inputpath, dir, name))
        return;
    try {
        auto font = std::make_unique<fontfile>();
        if (!font->load(inputpath)) {
            std::printf("unable to load %s!\n", inputpath);
            return;
        }
        std::printf("processing %s\n", inputpath);
        writenumbered(inputpath, font->bitmaps, "Shell");
    } catch (const std::bad_alloc&) {
        std::printf("unable to load %s!\n", inputpath);
    }
}
