// What the first byte of a pngback fuzz input chooses, shared by the target
// and the writer of its seeds, so that a seed made from a bitmap comes back
// onto that same bitmap:
//   bits 0-1  the mode: 0 exact, 1 nearest, 2 and 3 dither
//   bits 2-3  the bitmap's flags: opaque, transparent, translucent, or
//             transparent with ALPHA88
//   bits 4-7  the palette set (its first palette)
// The rest is the PNG.  The bitmap has the picture's size and the pixels of
// pngbackshade, with padding behind each row.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "palette.h"

constexpr std::uint32_t pngbackflags(std::uint8_t selector)
{
    constexpr std::uint32_t choices[] = {0, BMA_TRANSPARENT, BMA_TRANSLUCENT, BMA_TRANSPARENT | BMA_ALPHA88};
    return choices[(selector >> 2) & 3u];
}

inline const pplset& pngbackset(std::uint8_t selector) { return pplsets[(selector >> 4) % pplsetcount]; }

// The bitmap's pixel (x, y).
constexpr std::uint8_t pngbackshade(std::uint32_t x, std::uint32_t y)
{
    return static_cast<std::uint8_t>(x * 7 + y * 31);
}
