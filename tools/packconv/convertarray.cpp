#include "convertarray.h"

#include <cstdio>
#include <memory>

#include "bitmaparray.h"
#include "driversteps.h"
#include "encodepool.h"

void convertarray(const char* dir, const char* name, const char* setName)
{
    convertinput(dir, name, [setName](const char* inputpath, workfolder::pngplace& place) {
        filehold file = openinput(inputpath);
        if (!file)
            return false;
        auto bitmaps = std::make_unique<bitmaparray>();
        if (!bitmaps->read(file.get()))
            return false;
        file.close();
        encodepool::say("processing %s\n", inputpath);
        writenumbered(place, *bitmaps, setName);
        return true;
    });
}
