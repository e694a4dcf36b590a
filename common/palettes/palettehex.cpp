// Hex palette: one colour a line as six hexadecimal digits RRGGBB, with or
// without a '#' before them; blank lines may stand anywhere.  Written in
// lower case without '#'.
#include <cstdio>

#include "paletteformats.h"
#include "palettetext.h"

namespace palfile::fmt {

using namespace text;

namespace {

int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The same bit folds the letters: 'F' (0x46) becomes 'f' (0x66) and gives 15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

}  // namespace

bool readhex(std::string_view bytes, colours& out, problem& wrong)
{
    const std::vector<std::string_view> lines = splitlines(withoutbom(bytes));
    int count = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string_view colour = trimmed(lines[i]);
        if (colour.empty())
            continue;
        // One '#' is dropped and no more, so "##ff8000" is left with seven characters and is
        // refused.
        if (colour.front() == '#')
            colour.remove_prefix(1);
        // The length is tested before the digits, which keeps the loop within the text.
        bool good = colour.size() == 6;
        for (std::size_t k = 0; good && k < 6; ++k)
            good = hexdigit(colour[k]) >= 0;
        if (!good)
            return fail(wrong, line, quoted(trimmed(lines[i])) + " is not a colour RRGGBB of six hexadecimal digits");
        // Tested before the store, as rgba has 256 rows. Blank lines were skipped above, so they
        // may follow the last colour.
        if (count == 256)
            return fail(wrong, line, "more than 256 colours");
        // The digits pair up as 2k and 2k+1: "ff8000" gives 255, 128 and 0.
        for (std::size_t k = 0; k < 3; ++k)
            out.rgba[count][k] = static_cast<std::uint8_t>(hexdigit(colour[2 * k]) * 16 + hexdigit(colour[2 * k + 1]));
        ++count;
    }
    if (count != 256)
        return fail(wrong, 0, colourcount(count));
    out.hasalpha = false;
    return true;
}

std::string writehex(const palette& pal)
{
    std::string out;
    char line[16];
    for (const auto& v : pal.colors) {
        // Six digits, the newline and the closing null take 8 of the 16 bytes.
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", v[0], v[1], v[2]);
        out += line;
    }
    return out;
}

}  // namespace palfile::fmt
