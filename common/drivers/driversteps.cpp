#include "driversteps.h"

#include <cstdio>

#include "boundedformat.h"
#include "encodepool.h"
#include "openfailure.h"
#include "pngexport.h"

// Every line of the drivers goes through the pool's queue, behind the
// bitmaps handed out before it; the lines printed elsewhere (the open
// failures) come after the queue is drained.

void printloadfailure(const char* path) { encodepool::say("unable to load %s!\n", path); }

filehold openinput(const char* path)
{
    filehold file = inputheld(path);
    if (!file) {
        encodepool::drain();
        printopenfailure(path, "rb");
        return file;
    }
    pngsource(plat::identify(file.get()));
    return file;
}

bool composeinputpath(char (&path)[pathbuffersize], const char* dir, const char* name)
{
    if (boundedformat(path, driverbound, "%s\\%s", dir, name))
        return true;
    encodepool::drain();
    printopenfailure(path, "rb");
    printloadfailure(path);
    return false;
}

void writenumbered(const char* inputpath, bitmaparray& bitmaps, const char* setName)
{
    char output[pathbuffersize];
    for (std::uint32_t i = 0; i < bitmaps.count; ++i) {
        bool whole = boundedformat(output, driverbound, "%s.%03u.png", inputpath, i);
        encodepool::say("attempting to write %s\n", output);
        if (!whole) {
            // A cut name could overwrite an unrelated file: report it as unwritable.
            encodepool::drain();
            printopenfailure(output, "w+b");
            continue;
        }
        encodepool::submit(output, *bitmaps.entries[i], setName);
    }
}
