#include "convertbitmap.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bitmap.h"
#include "driverpaths.h"
#include "pngexport.h"

void convertbitmap(const char* dir, const char* name, void* context)
{
    const char* setName = *static_cast<const char* const*>(context);
    char inputpath[pathbuffersize];
    if (!composeinputpath(inputpath, dir, name))
        return;
    try {
        bitmap image;
        if (!image.load(inputpath)) {
            std::printf("unable to load %s!\n", inputpath);
            return;
        }
        std::printf("converting %s\n", name);
        const char* dot = std::strrchr(inputpath, '.');
        if (!dot)
            return;
        std::string output(inputpath, static_cast<std::size_t>(dot + 1 - inputpath));
        output += "png";
        std::printf("attempting to write %s\n", output.c_str());
        writepng(output.c_str(), image, setName);
    } catch (const std::bad_alloc&) {
        std::printf("unable to load %s!\n", inputpath);
    }
}
