// The built-in palette sets and their lookup.
#pragma once

#include <cstdint>
#include <vector>

struct palette {
    std::uint8_t colors[256][4];  // red, green, blue, alpha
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
// What the lookup finds for a set name and a palette index: the set (null
// when no set has that name, letter case ignored), the palette of that index
// or else the set's index -1 palette (null only in a set lacking both), and
// whether it is the palette of the index asked for.
struct palfind {
    const pplset* set = nullptr;
    const palette* pal = nullptr;
    bool exact = false;
};

// The lookup alone, printing nothing.
palfind findpal(std::int32_t index, const char* setName);

// What the lookup prints of found, for index in the set setName: the lines
// of getglobalpal.  Returns the palette found, or null after saying why.
const palette* printfound(const palfind& found, std::int32_t index, const char* setName);

// Whether two set names are the same, ASCII letter case ignored.
bool samename(const char* a, const char* b);

// The palette of set with that index, or null.
const palette* held(const pplset& set, std::int32_t index);

// Makes the lookup answer with palettes (the user's colours) for those of
// set with their indices; to be called before any lookup may run.  An
// empty run takes the set's replacements away; those of other sets stay.
void replace(const pplset& set, std::vector<palette> palettes);

// The palette the lookup gives for builtin, a palette of set: its
// replacement when one is given, else builtin itself.
const palette& substitute(const pplset& set, const palette& builtin);

// The palette with the given index in the named set (letter case ignored),
// falling back to the set's index -1 palette.  Prints "Using index %d..\n"
// and, on a miss, the "UNABLE TO FIND" line first.  Returns null, after
// printing "pal::getglobalpal: UNABLE TO FIND PPLSET %s\n", when no set has
// that name.
const palette* getglobalpal(std::int32_t index, const char* setName);
}  // namespace pal
