#include "driversteps.h"

#include <cstdio>
#include <string>

#include "boundedformat.h"
#include "encodepool.h"
#include "openfailure.h"
#include "pngexport.h"
#include "terminalname.h"

// Every line of the drivers goes through the pool's queue, behind the
// bitmaps handed out before it; the lines printed elsewhere (the open
// failures) come after the queue is drained.

// A name is quoted only when standard output is a terminal (terminalname.h).
void printloadfailure(const char* path)
{
    std::string keep;
    encodepool::say("unable to load %s!\n", plat::shownname(path, stdout, keep));
}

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

void submitpng(const char* output, bool whole, workfolder::pngplace& place, bitmap& image, const char* setName)
{
    std::string keep;
    encodepool::say("attempting to write %s\n", plat::shownname(output, stdout, keep));
    if (!whole || !place.ready()) {
        // A cut name could overwrite an unrelated file: report it as unwritable.
        encodepool::drain();
        printopenfailure(output, "w+b");
        return;
    }
    encodepool::submit(output, image, setName);
}

void writenumbered(workfolder::pngplace& place, bitmaparray& bitmaps, const char* setName)
{
    char output[pathbuffersize];
    for (std::uint32_t i = 0; i < bitmaps.count; ++i) {
        const bool whole = boundedformat(output, driverbound, "%s.%03u.png", place.base(), i);
        submitpng(output, whole, place, *bitmaps.entries[i], setName);
    }
}
