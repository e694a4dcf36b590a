#include "colortables.h"

#include <cstddef>

int compactcolors(const bitmap& image, std::uint8_t used[256], std::uint8_t remap[256])
{
    // An empty image has no pixels; without this a width of 0 would still
    // walk every one of up to four billion rows.
    if (image.width == 0 || image.height == 0 || !image.pixels)
        return 0;
    bool seen[256] = {};
    int n = 0;
    for (std::uint32_t r = 0; r < image.height; ++r) {
        const std::uint8_t* row = image.pixels.get() + std::size_t{r} * image.stride;
        for (std::uint32_t c = 0; c < image.width; ++c) {
            std::uint8_t v = row[c];
            if (seen[v])
                continue;
            seen[v] = true;
            remap[v] = static_cast<std::uint8_t>(n);
            used[n] = v;
            // Once every value has its position nothing more can change.
            if (++n == 256)
                return n;
        }
    }
    return n;
}

void buildtables(const std::uint8_t used[256], int n, const palette& srcpal, std::uint32_t flags, plteentry plte[256],
                 std::uint8_t trns[256])
{
    for (int i = 0; i < n; ++i) {
        std::uint8_t s = used[i];
        const std::uint8_t* c = rgba::getcolor(srcpal, s);
        plte[i].red = c[0];
        plte[i].green = c[1];
        plte[i].blue = c[2];
        // The blending flags want the palette's own alpha, value 0 included;
        // a plain transparent bitmap only keys out value 0.
        if (flags & BMA_BLENDMASK)
            trns[i] = c[3];
        else if (flags & BMA_TRANSPARENT)
            trns[i] = s == 0 ? 0 : 255;
        else
            trns[i] = 255;
    }
}

void indexcolours(const palette& pal, std::uint32_t flags, std::uint8_t colours[256][4])
{
    // Every index as a PNG palette of its own, through the writer's tables,
    // so that the colours read back can never differ from those written.
    std::uint8_t used[256];
    for (int i = 0; i < 256; ++i)
        used[i] = static_cast<std::uint8_t>(i);
    plteentry plte[256];
    std::uint8_t trns[256];
    buildtables(used, 256, pal, flags, plte, trns);
    const bool keyed = wantstrns(flags);
    for (int i = 0; i < 256; ++i) {
        colours[i][0] = plte[i].red;
        colours[i][1] = plte[i].green;
        colours[i][2] = plte[i].blue;
        colours[i][3] = keyed ? trns[i] : 255;
    }
}
