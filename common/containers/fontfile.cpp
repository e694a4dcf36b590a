#include "fontfile.h"

#include "filehold.h"
#include "openfailure.h"
#include "streamio.h"

// Font file: the 2300-byte block, then a bitmap array stream.  The array is
// cleared by its reader only, so a file that fails to open or holds a short
// block leaves bitmaps as it was.
bool fontfile::load(const char* path)
{
    filehold file = inputheld(path);
    if (!file) {
        printopenfailure(path, "rb");
        return false;
    }
    return read(file.get());
}

bool fontfile::read(std::FILE* stream, pixelread pixels)
{
    if (!streamio::readexact(stream, block, sizeof block))
        return false;
    return bitmaps.read(stream, pixels);
}
