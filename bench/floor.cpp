/*
 * Turns a stored bitmap into a palette PNG held in memory, in two steps so that the second can be
 * timed alone. prepare does the color renumbering and the palette lookup and throws when no
 * palette is found. encode hands its result to libpng, whose output reaches the caller's vector
 * through append, and reports library errors by returning false. Encoding leaves the prepared
 * bitmap unchanged, so one can be encoded pass after pass.
 */
#include "floor.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <png.h>

#include "bitmap.h"
#include "colortables.h"
#include "palette.h"

namespace floorpng {

namespace {

void append(png_structp png, png_bytep data, std::size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

prepared prepare(const assetwriter::storedbitmap& image, const char* setName)
{
    bitmap source;
    source.width = image.width;
    source.height = image.height;
    // Stored rows are padded to a multiple of 4 bytes: width 5 gives 8, width 8 stays 8. The pixel
    // loop below relies on image.pixels holding stride * height bytes.
    source.stride = (image.width + 3u) & ~3u;
    source.flags = image.flags;
    source.pixels = std::make_unique<std::uint8_t[]>(image.pixels.size());
    std::memcpy(source.pixels.get(), image.pixels.data(), image.pixels.size());

    prepared ready;
    ready.width = image.width;
    ready.height = image.height;
    ready.flags = image.flags;
    std::uint8_t used[256];
    std::uint8_t remap[256];
    // Must run first: buildtables needs used, and the pixel loop needs remap.
    ready.colors = compactcolors(source, used, remap);
    // The tools write nothing in a set that does not exist; nor can the floor.
    const palette* pal = pal::findpal(image.paletteIndex.value_or(-1), setName).pal;
    if (!pal)
        throw std::invalid_argument(std::string("no palette set ") + setName);
    buildtables(used, ready.colors, *pal, ready.flags, ready.plte, ready.trns);
    ready.pixels.resize(std::size_t{ready.width} * ready.height);
    // Renumbers and drops the row padding: at width 5, row 2, column 1 is read from offset 17 and
    // stored at 11.
    for (std::uint32_t r = 0; r < ready.height; ++r)
        for (std::uint32_t c = 0; c < ready.width; ++c)
            ready.pixels[std::size_t{r} * ready.width + c] = remap[source.pixels[std::size_t{r} * source.stride + c]];
    return ready;
}

bool encode(const prepared& image, std::vector<std::uint8_t>& out)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Everything with a destructor is made before the jump is armed, so a
    // library error skips none of them.
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t r = 0; r < image.height; ++r)
        rows[r] = const_cast<png_bytep>(image.pixels.data()) + std::size_t{r} * image.width;
    char key[] = "nolvar_attr";
    // Room for the ten digits of 4294967295 and the terminator.
    char value[11];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(image.flags));
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;

    // A libpng error in any call below jumps back here with a nonzero value; out may then hold
    // part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_compression_level(png, 9);
    png_color plte[256];
    for (int i = 0; i < image.colors; ++i)
        plte[i] = {image.plte[i].red, image.plte[i].green, image.plte[i].blue};
    png_set_PLTE(png, info, plte, image.colors);
    if (wantstrns(image.flags))
        png_set_tRNS(png, info, image.trns, image.colors, nullptr);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, &text, 1);
    // Writes the chunks set so far, so the text lands ahead of the pixels.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace floorpng
