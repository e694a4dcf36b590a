#include "convertarray.h"

#include <cstdio>
#include <memory>
#include <new>

#include "bitmaparray.h"
#include "driverpaths.h"

void convertarray(const char* dir, const char* name, void* context)
{
    const char* setName = *static_cast<const char* const*>(context);
    char inputpath[pathbuffersize];
    if (!composeinputpath(inputpath, dir, name))
        return;
    try {
        auto bitmaps = std::make_unique<bitmaparray>();
        if (!bitmaps->load(inputpath)) {
            std::printf("unable to load %s!\n", inputpath);
            return;
        }
        std::printf("processing %s\n", inputpath);
        writenumbered(inputpath, *bitmaps, setName);
    } catch (const std::bad_alloc&) {
        std::printf("unable to load %s!\n", inputpath);
    }
}
