#include "pngexport.h"

#include <cstdio>
#include <cstring>

#include "openfailure.h"
#include "outputfile.h"

namespace {

struct flagname {
    std::uint32_t bit;
    const char* text;
};

constexpr flagname flagnames[] = {
    {BMA_TRANSPARENT, "BMA_TRANSPARENT "}, {BMA_FUZZY, "BMA_FUZZY "},       {BMA_TRANSLUCENT, "BMA_TRANSLUCENT "},
    {BMA_OWNMEM, "BMA_OWNMEM "},           {BMA_ADDITIVE, "BMA_ADDITIVE "}, {BMA_SUBTRACTIVE, "BMA_SUBTRACTIVE "},
    {BMA_ALPHA88, "BMA_ALPHA88 "},
};

void printflags(std::uint32_t flags)
{
    char line[128] = "Bitmap Flags = ";
    for (const flagname& name : flagnames)
        if (flags & name.bit)
            std::strcat(line, name.text);
    std::strcat(line, "\n");
    std::printf("%s", line);
}

void printmessages(const encodedpng& result)
{
    for (int i = 0; i < result.messagecount; ++i)
        std::fprintf(stderr, "libpng %s: %s\n", result.messages[i].error ? "error" : "warning", result.messages[i].text);
}

// Writes the bytes to the new file; false when a write comes short (a full
// disk).
bool writeall(std::FILE* file, const pngbytes& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

// A whole PNG is written and named before its lines are printed, so that a
// free name is taken by linking the file there, with no look at the name of
// its own; the name is judged only when it is taken.  The lines are then
// those the name's first look calls for: a name refused gets its "unable to
// open" line alone, as when it is judged before anything is written.
void placewhole(const char* path, encodedpng& result)
{
    outputfile output;
    output.madefrom(result.source);
    if (!output.openlinkfirst(path)) {
        printopenfailure(path, "w+b");
        return;
    }
    const bool written = writeall(output.file(), result.bytes);
    const bool named = written && output.commit();
    if (!named && output.refusedfirst()) {
        printopenfailure(path, "w+b");
        return;
    }
    pal::printfound(result.found, result.index, result.setName);
    printflags(result.flags);
    printmessages(result);
    // A write that came short is reported as the library reports its own.
    if (!written)
        std::fprintf(stderr, "libpng error: Write Error\n");
    else if (!named)
        printopenfailure(path, "w+b");
}

}  // namespace

void placepng(const char* path, encodedpng& result) noexcept
{
    if (result.whole && result.found.set && result.found.pal) {
        placewhole(path, result);
    } else {
        // Nothing to write: the name is still judged, and a file made and
        // removed again, as when the writing fails.
        outputfile output;
        output.madefrom(result.source);
        if (!output.open(path))
            printopenfailure(path, "w+b");
        else if (pal::printfound(result.found, result.index, result.setName)) {
            printflags(result.flags);
            printmessages(result);
        }
    }
    result.bytes.release();
}

namespace {
plat::fileidentity currentsource;
}  // namespace

void pngsource(const plat::fileidentity& source) noexcept { currentsource = source; }

const plat::fileidentity& pngsource() noexcept { return currentsource; }

void writepng(const char* path, bitmap& image, const char* setName) noexcept
{
    encodedpng result;
    result.source = currentsource;
    encodepng(image, setName, result);
    placepng(path, result);
}
