#include "convertbitmap.h"

#include <cstdio>
#include <cstring>

#include "bitmap.h"
#include "driversteps.h"
#include "encodepool.h"

void convertbitmap(const char* dir, const char* name, const char* setName)
{
    convertinput(dir, name, [setName, name](const char* inputpath) {
        filehold file = openinput(inputpath);
        if (!file)
            return false;
        bitmap image;
        if (!image.read(file.get()))
            return false;
        file.close();
        encodepool::say("converting %s\n", name);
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
        encodepool::say("attempting to write %s\n", output);
        encodepool::submit(output, image, setName);
        return true;
    });
}
