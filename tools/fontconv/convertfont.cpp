#include "convertfont.h"

#include <cstdio>
#include <memory>

#include "driversteps.h"
#include "fontfile.h"

void convertfont(const char* dir, const char* name)
{
    convertinput(dir, name, [](const char* inputpath) {
        auto font = std::make_unique<fontfile>();
        if (!font->load(inputpath))
            return false;
        std::printf("processing %s\n", inputpath);
        writenumbered(inputpath, font->bitmaps, "Shell");
        return true;
    });
}
