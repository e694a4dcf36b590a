// pal::getglobalpal: finding a palette by set name and index.
#include <cstdio>

#include "palette.h"

namespace {

// Names are compared with ASCII letters folded, so a set name typed on the
// command line matches whatever the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool samename(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == '\0') return true;
    }
}

const pplset* findset(const char* name) {
    for (const pplset& set : pplsets)
        if (samename(set.name, name)) return &set;
    return nullptr;
}

}  // namespace

const palette* pal::getglobalpal(std::int32_t index, const char* setName) {
    const pplset* set = findset(setName);
    if (set == nullptr) {
        std::printf("pal::getglobalpal: UNABLE TO FIND PPLSET %s\n", setName);
        return nullptr;
    }
    for (;;) {
        for (std::int32_t i = 0; i < *set->count; ++i) {
            if (set->palettes[i].index == index) {
                std::printf("Using index %d..\n", index);
                return &set->palettes[i];
            }
        }
        std::printf("pal::getglobalpal: UNABLE TO FIND index %d IN PPLSET %s\n", index, setName);
        // Every built-in set starts with -1, so this only stops a retry loop
        // that a broken table would otherwise never leave.
        if (index == -1) return nullptr;
        index = -1;
    }
}
