// The built-in palette sets and their lookup.
#pragma once

#include <cstdint>

struct palette {
    std::uint8_t colors[256][4];   // red, green, blue, alpha
    std::int32_t index;
    std::uint32_t kind;
};

struct pplset {
    const char* name;
    const palette* palettes;
    const std::int32_t* count;
};

constexpr int pplsetcount = 19;
extern const pplset pplsets[pplsetcount];

namespace rgba {
// The four bytes (red, green, blue, alpha) of colour s of pal.
inline const std::uint8_t* getcolor(const palette& pal, std::uint8_t s) { return pal.colors[s]; }
}  // namespace rgba

namespace pal {
// The palette with the given index in the named set (letter case ignored),
// falling back to the set's index -1 palette.  Prints "Using index %d..\n"
// and, on a miss, the "UNABLE TO FIND" line first.  Returns null, after
// printing "pal::getglobalpal: UNABLE TO FIND PPLSET %s\n", when no set has
// that name.
const palette* getglobalpal(std::int32_t index, const char* setName);
}  // namespace pal
