// The floor: the PNG encoding that the tools cannot avoid, done in memory
// with the tools' libpng settings on bitmaps prepared beforehand.
#pragma once

#include <cstdint>
#include <vector>

#include "assetwriter.h"
#include "colortables.h"

namespace floorpng {

// A bitmap made ready to encode: pixels already numbered by first
// appearance (width bytes per row) and the PNG palette and alpha table.
struct prepared {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
    int colors = 0;
    plteentry plte[256] = {};
    std::uint8_t trns[256] = {};
    std::vector<std::uint8_t> pixels;
};

// Prepares image with the palette that setName holds for its index.
prepared prepare(const assetwriter::storedbitmap& image, const char* setName);

// Encodes image as a PNG file into out (replacing its content): level 9,
// no filter, 8-bit palette, tRNS when the flags ask for one, the flags
// text chunk.  False when the library raised an error.
bool encode(const prepared& image, std::vector<std::uint8_t>& out);

}  // namespace floorpng
