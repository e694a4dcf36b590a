// The compaction of a bitmap's colours into a minimal PNG palette.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "palette.h"

// Numbers the pixel values of the bitmap's rows (first width bytes of each)
// in order of first appearance: used[i] is the value at position i and
// remap[used[i]] == i.  Returns the number of distinct values.
int compactcolors(const bitmap& image, std::uint8_t used[256], std::uint8_t remap[256]);

// One entry of a PNG palette.
struct plteentry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// Fills plte[0..n) and trns[0..n) from the palette colours of used[0..n).
void buildtables(const std::uint8_t used[256], int n, const palette& srcpal, std::uint32_t flags, plteentry plte[256],
                 std::uint8_t trns[256]);

// Whether a PNG of these flags carries a tRNS chunk.
constexpr bool wantstrns(std::uint32_t flags) { return (flags & BMA_TRNSMASK) != 0; }

// The colour that a PNG of a bitmap with these flags shows for each palette
// index: red, green and blue from the palette, alpha from the transparency
// table the PNG carries (255 where it carries none).  flags are the ones the
// PNG is written with, the force-transparent switch already folded in.
void indexcolours(const palette& pal, std::uint32_t flags, std::uint8_t colours[256][4]);
