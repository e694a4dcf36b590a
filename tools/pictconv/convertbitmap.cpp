#include "convertbitmap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap.h"
#include "driversteps.h"
#include "encodepool.h"
#include "terminalname.h"

void convertbitmap(const char* dir, const char* name, const char* setName)
{
    convertinput(dir, name, [setName, name](const char* inputpath, workfolder::pngplace& place) {
        filehold file = openinput(inputpath);
        if (!file)
            return false;
        bitmap image;
        if (!image.read(file.get()))
            return false;
        file.close();
        std::string keep;
        encodepool::say("converting %s\n", plat::shownname(name, stdout, keep));
        // The output is the place's base (the input path, or its place in
        // the working folder) with the text after its last "." replaced by
        // "png" (the base is below driverbound, so it fits).  Without a "."
        // there is no output name.
        const char* base = place.base();
        const char* dot = std::strrchr(base, '.');
        if (!dot)
            return true;
        char output[pathbuffersize];
        const std::size_t stem = static_cast<std::size_t>(dot + 1 - base);
        std::memcpy(output, base, stem);
        std::memcpy(output + stem, "png", 4);
        submitpng(output, true, place, image, setName);
        return true;
    });
}
