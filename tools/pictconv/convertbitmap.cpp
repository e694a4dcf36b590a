#include "convertbitmap.h"

#include <cstdio>
#include <cstring>

#include "bitmap.h"
#include "driversteps.h"
#include "pngexport.h"

void convertbitmap(const char* dir, const char* name, void* context)
{
    const char* setName = *static_cast<const char* const*>(context);
    convertinput(dir, name, [setName, name](const char* inputpath) {
        bitmap image;
        if (!image.load(inputpath))
            return false;
        std::printf("converting %s\n", name);
        // The output is the input path with the text after its last "."
        // replaced by "png" (the input path is below driverbound, so it
        // fits).  Without a "." there is no output name.
        const char* dot = std::strrchr(inputpath, '.');
        if (!dot)
            return true;
        char output[pathbuffersize];
        const std::size_t stem = static_cast<std::size_t>(dot + 1 - inputpath);
        std::memcpy(output, inputpath, stem);
        std::memcpy(output + stem, "png", 4);
        std::printf("attempting to write %s\n", output);
        writepng(output, image, setName);
        return true;
    });
}
