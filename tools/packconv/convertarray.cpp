/*
 * Reads a bitmap array file completely and closes it before its bitmaps are written as numbered
 * PNGs in the palette set the caller names; a failed open or read makes the callback return false
 * ahead of the processing line.
 */
#include "convertarray.h"

#include <cstdio>
#include <memory>
#include <string>

#include "bitmaparray.h"
#include "driversteps.h"
#include "encodepool.h"
#include "terminalname.h"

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
        std::string keep;
        encodepool::say("processing %s\n", plat::shownname(inputpath, stdout, keep));
        writenumbered(place, *bitmaps, setName);
        return true;
    });
}
