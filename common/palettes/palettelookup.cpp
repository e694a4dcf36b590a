// pal::getglobalpal: finding a palette by set name and index, the user's
// colours taken where they replace the built-in ones.
#include <cstdio>
#include <utility>
#include <vector>

#include "palette.h"

namespace {

// Given by main before the walk, read only afterwards: the palettes of
// each set that has any (a converter replaces one set's; pngback, whose
// fonts keep Shell's colours, may replace two).
struct replacement {
    const pplset* set;
    std::vector<palette> palettes;
};
std::vector<replacement> replacements;

// Names are compared with ASCII letters folded, so a set name typed on the
// command line matches whatever the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const pplset* findset(const char* name)
{
    for (const pplset& set : pplsets)
        if (pal::samename(set.name, name))
            return &set;
    return nullptr;
}

}  // namespace

bool pal::samename(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

const palette* pal::held(const pplset& set, std::int32_t index)
{
    for (std::int32_t i = 0; i < *set.count; ++i)
        if (set.palettes[i].index == index)
            return &set.palettes[i];
    return nullptr;
}

pal::palfind pal::findpal(std::int32_t index, const char* setName)
{
    palfind found;
    found.set = findset(setName);
    if (found.set == nullptr)
        return found;
    found.pal = held(*found.set, index);
    found.exact = found.pal != nullptr;
    if (!found.exact)
        found.pal = held(*found.set, -1);
    // The user's colours, where a palette file replaced the built-in ones.
    if (found.pal)
        found.pal = &substitute(*found.set, *found.pal);
    return found;
}

void pal::replace(const pplset& set, std::vector<palette> palettes)
{
    std::erase_if(replacements, [&set](const replacement& entry) { return entry.set == &set; });
    if (!palettes.empty())
        replacements.push_back({&set, std::move(palettes)});
}

const palette& pal::substitute(const pplset& set, const palette& builtin)
{
    for (const replacement& entry : replacements)
        if (entry.set == &set) {
            for (const palette& pal : entry.palettes)
                if (pal.index == builtin.index)
                    return pal;
            return builtin;
        }
    return builtin;
}

const palette* pal::getglobalpal(std::int32_t index, const char* setName)
{
    return printfound(findpal(index, setName), index, setName);
}

const palette* pal::printfound(const palfind& found, std::int32_t index, const char* setName)
{
    if (found.set == nullptr) {
        std::printf("pal::getglobalpal: UNABLE TO FIND PPLSET %s\n", setName);
        return nullptr;
    }
    if (!found.exact) {
        std::printf("pal::getglobalpal: UNABLE TO FIND index %d IN PPLSET %s\n", index, setName);
        // Every built-in set starts with -1, so the fallback is always there;
        // a broken table would say so once more and write nothing.
        if (found.pal == nullptr) {
            if (index != -1)
                std::printf("pal::getglobalpal: UNABLE TO FIND index %d IN PPLSET %s\n", -1, setName);
            return nullptr;
        }
    }
    std::printf("Using index %d..\n", found.pal->index);
    return found.pal;
}
