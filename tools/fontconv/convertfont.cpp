/*
 * Reads a font file completely and closes it before its bitmaps are written as numbered PNGs; the
 * callback handed to convertinput returns false, ahead of the processing line, when opening or
 * reading fails.
 */
#include "convertfont.h"

#include <cstdio>
#include <memory>
#include <string>

#include "driversteps.h"
#include "encodepool.h"
#include "fontfile.h"
#include "terminalname.h"

void convertfont(const char* dir, const char* name)
{
    convertinput(dir, name, [](const char* inputpath, workfolder::pngplace& place) {
        filehold file = openinput(inputpath);
        if (!file)
            return false;
        auto font = std::make_unique<fontfile>();
        if (!font->read(file.get()))
            return false;
        file.close();
        std::string keep;
        encodepool::say("processing %s\n", plat::shownname(inputpath, stdout, keep));
        writenumbered(place, font->bitmaps, "Shell");
        return true;
    });
}
