/*
 * Lays rows of pixel values into a newly allocated bitmap, filled with pad first so that bytes no
 * row covers keep that value.
 */
#include "memimage.h"

#include <cstring>

bitmap memimage(std::uint32_t width, const rowlist& rows, std::uint32_t flags, std::int32_t index, std::uint8_t pad)
{
    bitmap image;
    image.width = width;
    image.height = static_cast<std::uint32_t>(rows.size());
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    image.stride = (width + 3) & ~3u;
    image.flags = flags;
    image.paletteIndex = index;
    std::size_t size = std::size_t{image.stride} * image.height;
    image.pixels.reset(new std::uint8_t[size > 0 ? size : 1]);
    std::memset(image.pixels.get(), pad, size);
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows[r].empty())
            std::memcpy(image.pixels.get() + r * image.stride, rows[r].data(), rows[r].size());
    return image;
}
