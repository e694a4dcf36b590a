#include "wildmatch.h"

namespace {

// ASCII-only upper-casing: bytes from 0x80 up stay as they are whatever the locale.
unsigned char upper(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

bool wildmatch(const char* pattern, const char* name)
{
    while (*pattern && *name) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return true;
            // Try every place in the rest of the name where the text behind the stars could start.
            for (; *name; ++name)
                if ((*pattern == '?' || upper(*pattern) == upper(*name)) && wildmatch(pattern, name))
                    return true;
            return false;
        }
        if (*pattern != '?' && upper(*pattern) != upper(*name))
            return false;
        ++pattern;
        ++name;
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern && !*name;
}
