// GIMP palette: "GIMP Palette", then the headers Name, Columns and Channels
// (RGB or RGBA) before the first colour, then one colour a line: its
// components as decimal numbers and, after them, an optional name.  Comment
// lines (#) and blank lines may stand anywhere.  Written as GIMP writes it,
// without a Channels header: an editor that does not know the header reads
// it as a colour.
#include <cstdio>

#include "paletteformats.h"
#include "palettetext.h"

namespace palfile::fmt {

using namespace text;

bool readgpl(std::string_view bytes, colours& out, problem& wrong)
{
    const std::vector<std::string_view> lines = splitlines(withoutbom(bytes));
    if (lines.empty() || trimmed(lines[0]) != "GIMP Palette")
        return fail(wrong, 1, "not a GIMP palette (the first line must be \"GIMP Palette\")");
    int channels = 3;
    int count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string_view rest = lines[i];
        if (trimmed(rest).empty() || trimmed(rest).front() == '#')
            continue;
        if (count == 0 && startswith(rest, "Name:"))
            continue;
        if (count == 0 && startswith(rest, "Columns:")) {
            const std::string_view value = trimmed(rest.substr(8));
            if (!alldigits(value) || value.size() > 3 || std::stoi(std::string(value)) > 256)
                return fail(wrong, line, "Columns must be a number from 0 to 256");
            continue;
        }
        if (count == 0 && startswith(rest, "Channels:")) {
            const std::string_view value = trimmed(rest.substr(9));
            if (value != "RGB" && value != "RGBA")
                return fail(wrong, line, "Channels must be RGB or RGBA, not " + quoted(value));
            channels = value == "RGBA" ? 4 : 3;
            continue;
        }
        if (count == 256)
            return fail(wrong, line, "more than 256 colours");
        if (!components(rest, channels, line, out.rgba[count], wrong))
            return false;
        ++count;
    }
    if (count != 256)
        return fail(wrong, 0, colourcount(count));
    out.hasalpha = channels == 4;
    return true;
}

std::string writegpl(const palette& pal, const std::string& name)
{
    std::string out = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    char line[48];
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t* v = pal.colors[c];
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", v[0], v[1], v[2], c);
        out += line;
    }
    return out;
}

}  // namespace palfile::fmt
