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

// The palette lookup's lines: the miss line when the set lacks the index,
// then the palette used.  False, after saying why, when there is none.
bool printlookup(const encodedpng& result)
{
    const pal::palfind& found = result.found;
    if (found.set == nullptr) {
        std::printf("pal::getglobalpal: UNABLE TO FIND PPLSET %s\n", result.setName);
        return false;
    }
    if (!found.exact) {
        std::printf("pal::getglobalpal: UNABLE TO FIND index %d IN PPLSET %s\n", result.index, result.setName);
        // Every built-in set starts with -1, so the fallback is always there;
        // a broken table would say so once more and write nothing.
        if (found.pal == nullptr) {
            if (result.index != -1)
                std::printf("pal::getglobalpal: UNABLE TO FIND index %d IN PPLSET %s\n", -1, result.setName);
            return false;
        }
    }
    std::printf("Using index %d..\n", found.pal->index);
    return true;
}

void printmessages(const encodedpng& result)
{
    for (int i = 0; i < result.messagecount; ++i)
        std::fprintf(stderr, "libpng %s: %s\n", result.messages[i].error ? "error" : "warning", result.messages[i].text);
}

// Writes the bytes to the new file.  A write that comes short (a full disk)
// is reported as the library reports its own write failures.
bool writebytes(std::FILE* file, const pngbytes& bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0)
        return true;
    std::fprintf(stderr, "libpng error: Write Error\n");
    return false;
}

}  // namespace

void placepng(const char* path, encodedpng& result) noexcept
{
    // The PNG is written where no one sees it and put in place only when
    // whole; on every other way out the output's destructor removes it.
    outputfile output;
    if (!output.open(path))
        printopenfailure(path, "w+b");
    else if (printlookup(result)) {
        printflags(result.flags);
        printmessages(result);
        if (result.whole && writebytes(output.file(), result.bytes) && !output.commit())
            printopenfailure(path, "w+b");
    }
    result.bytes.release();
}

void writepng(const char* path, bitmap& image, const char* setName) noexcept
{
    encodedpng result;
    encodepng(image, setName, result);
    placepng(path, result);
}
