#include "driversteps.h"

#include <cstdio>

#include "boundedformat.h"
#include "openfailure.h"
#include "pngexport.h"

void printloadfailure(const char* path) { std::printf("unable to load %s!\n", path); }

bool composeinputpath(char (&path)[pathbuffersize], const char* dir, const char* name)
{
    if (boundedformat(path, driverbound, "%s\\%s", dir, name))
        return true;
    printopenfailure(path, "rb");
    printloadfailure(path);
    return false;
}

void writenumbered(const char* inputpath, bitmaparray& bitmaps, const char* setName)
{
    char output[pathbuffersize];
    for (std::uint32_t i = 0; i < bitmaps.count; ++i) {
        bool whole = boundedformat(output, driverbound, "%s.%03u.png", inputpath, i);
        std::printf("attempting to write %s\n", output);
        if (!whole) {
            // A cut name could overwrite an unrelated file: report it as unwritable.
            printopenfailure(output, "w+b");
            continue;
        }
        writepng(output, *bitmaps.entries[i], setName);
    }
}
