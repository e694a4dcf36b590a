// Adobe colour table: 256 colours of red, green and blue bytes, then either
// nothing (the 768-byte form, the one written) or a 4-byte trailer:
//
//   offset 768  u16 big-endian  number of colours (256)
//   offset 770  u16 big-endian  index of the transparent colour, 0xFFFF for none
//
// The transparent index is checked but not used: alpha is not ours to take
// from a format that can mark only one colour.
#include "paletteformats.h"
#include "palettetext.h"

namespace palfile::fmt {

using namespace text;

bool readact(std::string_view bytes, colours& out, problem& wrong)
{
    if (bytes.size() != 768 && bytes.size() != 772)
        return fail(wrong, 0, "not an Adobe colour table: " + std::to_string(bytes.size()) + " bytes, not 768 or 772");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() == 772) {
        const unsigned count = unsigned{p[768]} << 8 | p[769];
        if (count != 256)
            return fail(wrong, 0, "the colour count at byte 768 " + colourcount(static_cast<int>(count)));
        const unsigned transparent = unsigned{p[770]} << 8 | p[771];
        if (transparent > 255 && transparent != 0xFFFF)
            return fail(wrong, 0, "transparent colour " + std::to_string(transparent) + " at byte 770 outside 0-255");
    }
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            out.rgba[c][k] = p[c * 3 + k];
    out.hasalpha = false;
    return true;
}

std::string writeact(const palette& pal)
{
    std::string out;
    for (const auto& v : pal.colors)
        out.append({static_cast<char>(v[0]), static_cast<char>(v[1]), static_cast<char>(v[2])});
    return out;
}

}  // namespace palfile::fmt
