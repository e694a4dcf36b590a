#include "convertarray.h"

#include <cstdio>
#include <memory>

#include "bitmaparray.h"
#include "driversteps.h"

void convertarray(const char* dir, const char* name, void* context)
{
    const char* setName = *static_cast<const char* const*>(context);
    convertinput(dir, name, [setName](const char* inputpath) {
        auto bitmaps = std::make_unique<bitmaparray>();
        if (!bitmaps->load(inputpath))
            return false;
        std::printf("processing %s\n", inputpath);
        writenumbered(inputpath, *bitmaps, setName);
        return true;
    });
}
