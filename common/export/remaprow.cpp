#include "private/pngrecord.h"

#include <cstddef>

void remaprow(png_structp png, png_row_infop rowinfo, png_bytep row)
{
    if (!png || !rowinfo || !row)
        return;
    const auto* record = static_cast<const pngexport*>(png_get_io_ptr(png));
    if (!record || !record->image || !record->image->pixels)
        return;
    // The library's copy of the row is replaced from the bitmap's own row:
    // the writer hands over the bitmap's rows in order, one pass, 8 bits
    // per pixel, so the current row number names that row.
    const bitmap& image = *record->image;
    std::uint32_t r = png_get_current_row_number(png);
    const std::uint8_t* src = image.pixels.get() + std::size_t{r} * image.stride;
    // In locals: a store through row may alias anything, so the width and
    // the table would otherwise be reloaded for every pixel.
    const std::uint8_t* map = record->remap;
    const std::size_t width = rowinfo->width;
    for (std::size_t i = 0; i < width; ++i)
        row[i] = map[src[i]];
}
