// JASC palette: "JASC-PAL", "0100", the number of colours, then one colour
// a line as three decimal numbers (four, the last alpha, on every line for
// files that carry it) and nothing else.
#include <cstdio>

#include "paletteformats.h"
#include "palettetext.h"

namespace palfile::fmt {

using namespace text;

bool readjasc(std::string_view bytes, colours& out, problem& wrong)
{
    const std::vector<std::string_view> lines = splitlines(withoutbom(bytes));
    if (lines.empty() || trimmed(lines[0]) != "JASC-PAL")
        return fail(wrong, 1, "not a JASC palette (the first line must be \"JASC-PAL\")");
    if (lines.size() < 2 || trimmed(lines[1]) != "0100")
        return fail(wrong, 2, "unknown JASC palette version (the second line must be \"0100\")");
    // A file of fewer than three lines gives an empty view here instead of an index past the end.
    const std::string_view announced = lines.size() < 3 ? std::string_view() : trimmed(lines[2]);
    if (!alldigits(announced))
        return fail(wrong, 3, "the third line must be the number of colours");
    // The length is tested first so that std::stoi sees at most four digits and cannot overflow; a
    // longer number is reported as 10000. "0256" passes as 256.
    if (announced.size() > 4 || std::stoi(std::string(announced)) != 256)
        return fail(wrong, 3,
                    "the palette " + colourcount(announced.size() > 4 ? 10000 : std::stoi(std::string(announced))));
    // 0 until the first colour line settles whether the file has 3 or 4 columns.
    int columns = 0;
    int count = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string_view rest = lines[i];
        // Once 256 colours are in, blank lines are let through and other text is refused. Before
        // that a blank line is not skipped but parsed as a colour. This test also keeps
        // rgba[count] below within the array.
        if (count == 256) {
            if (!trimmed(rest).empty())
                return fail(wrong, line, "more colours than the 256 announced");
            continue;
        }
        std::uint8_t* rgba = out.rgba[count];
        if (!components(rest, 3, line, rgba, wrong))
            return false;
        // What follows the third number decides the width of this line: no word means 3 columns, a
        // word means 4.
        const std::string_view alpha = nextword(rest);
        const int here = alpha.empty() ? 3 : 4;
        // A file that starts with "1 2 3" and later has "1 2 3 255" is refused, since alpha counts
        // only when it is given for the whole palette.
        if (columns == 0)
            columns = here;
        else if (here != columns)
            return fail(wrong, line,
                        std::to_string(here) + " values where the lines before have " + std::to_string(columns));
        if (here == 4 && !component(alpha, line, rgba[3], wrong))
            return false;
        if (!nextword(rest).empty())
            return fail(wrong, line, "more than " + std::to_string(columns) + " values");
        ++count;
    }
    if (count != 256)
        return fail(wrong, 0, "only " + std::to_string(count) + " of the 256 colours announced");
    out.hasalpha = columns == 4;
    return true;
}

std::string writejasc(const palette& pal)
{
    std::string out = "JASC-PAL\r\n0100\r\n256\r\n";
    char line[32];
    for (const auto& v : pal.colors) {
        // The longest line, "255 255 255" with its line end, takes 13 characters and the closing
        // null.
        std::snprintf(line, sizeof line, "%d %d %d\r\n", v[0], v[1], v[2]);
        out += line;
    }
    return out;
}

}  // namespace palfile::fmt
