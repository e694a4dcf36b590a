#include "pngexport.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "colortables.h"
#include "openfailure.h"
#include "outputfile.h"
#include "private/pngrecord.h"
#include "settings.h"

namespace {

constexpr int bestcompression = 9;  // zlib's Z_BEST_COMPRESSION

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

// A write that comes short (a full disk) must not go unnoticed: the library's
// own write error sends the writer down its failure path.
void writedata(png_structp png, png_bytep data, std::size_t length)
{
    if (!png)
        return;
    auto* record = static_cast<pngexport*>(png_get_io_ptr(png));
    if (!record || !record->file)
        return;
    if (std::fwrite(data, 1, length, record->file) != length)
        png_error(png, "Write Error");
}

void setflagstext(pngexport& record)
{
    char key[] = "nolvar_attr";
    char value[11];  // room for every 32-bit flag word
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(record.flags));
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;
    png_set_text(record.png, record.info, &text, 1);
}

// libpng reports its errors by printing "libpng error: ..." and jumping to
// the buffer armed with setjmp; with nothing armed it aborts the process.
// The two functions below are the only callers of the library that can
// raise an error, and hold nothing that needs a destructor, so the jump
// skips no clean-up: writepng releases everything afterwards.

// Builds the tables, creates and configures the library structures and
// writes the chunks ahead of the image data.  False when the structures
// cannot be created or the library raised an error; whatever structures
// exist are left in the record.
bool setuppng(pngexport& record)
{
    std::uint8_t used[256];
    plteentry entries[256];
    std::uint8_t trns[256];
    int n = compactcolors(*record.image, used, record.remap);
    buildtables(used, n, *record.srcpal, record.flags, entries, trns);
    png_color plte[256];
    for (int i = 0; i < n; ++i)
        plte[i] = {entries[i].red, entries[i].green, entries[i].blue};

    // The library has no error handling before its structures exist, so
    // their failing allocations get the line it prints for its others.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png)
            png_destroy_write_struct(&png, nullptr);
        std::fprintf(stderr, "libpng error: Out of Memory!\n");
        return false;
    }
    record.png = png;
    record.info = info;

    if (setjmp(png_jmpbuf(record.png)))
        return false;
    png_set_write_fn(record.png, &record, writedata, nullptr);
    png_set_write_user_transform_fn(record.png, remaprow);
    png_set_compression_level(record.png, bestcompression);
    png_set_PLTE(record.png, record.info, plte, n);
    if (wantstrns(record.flags))
        png_set_tRNS(record.png, record.info, trns, n, nullptr);
    png_set_IHDR(record.png, record.info, record.width, record.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    setflagstext(record);
    png_write_info(record.png, record.info);
    return true;
}

// Writes the rows and IEND.  False when the library raised an error; a
// missing rows table is reported as the library reports its own allocations.
bool writeimage(pngexport& record, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(record.png)))
        return false;
    if (!rows)
        png_error(record.png, "Out of Memory!");
    png_write_image(record.png, rows);
    png_write_end(record.png, nullptr);
    // A small file sits wholly in the stream's buffer until now, so a full
    // disk may only show here.
    if (std::fflush(record.file) != 0)
        png_error(record.png, "Write Error");
    return true;
}

}  // namespace

void writepng(const char* path, bitmap& image, const char* setName) noexcept
{
    // The PNG is written under a temporary name and put in place only when
    // whole; on every other way out the output's destructor removes it.
    outputfile output;
    if (!output.open(path)) {
        printopenfailure(path, "w+b");
        return;
    }
    if (forceTransparent)
        image.flags |= BMA_TRANSPARENT;

    pngexport record;
    record.file = output.file();
    record.image = &image;
    record.srcpal = pal::getglobalpal(image.paletteIndex, setName);
    if (!record.srcpal)
        return;  // the lookup has said why; there is nothing to write
    record.width = image.width;
    record.height = image.height;
    record.flags = image.flags;
    printflags(record.flags);

    // The rows table is made only once the library has accepted the header:
    // a bitmap it refuses (a width of 0 with a height of four billion, say)
    // must not cost a table in proportion to its height.
    bool done = false;
    if (setuppng(record)) {
        std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[record.height]);
        if (rows)
            for (std::uint32_t r = 0; r < record.height; ++r)
                rows[r] = image.pixels.get() + std::size_t{r} * image.stride;
        done = writeimage(record, rows.get());
    }
    if (record.png)
        png_destroy_write_struct(&record.png, &record.info);
    if (done && !output.commit())
        printopenfailure(path, "w+b");
}
