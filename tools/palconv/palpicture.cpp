// The picture of a palette set, through the PNG writer.
#include "palpicture.h"

#include <cstdint>
#include <new>
#include <vector>

#include "pngwrite.h"

namespace {

constexpr int swatch = 12;         // a colour's square, in pixels
constexpr int check = 6;           // the checkerboard's squares
constexpr int grid = 16 * swatch;  // one palette
constexpr int gap = swatch;        // between palettes and around them; the labels stand in the top one
constexpr std::uint8_t background = 48;
constexpr std::uint8_t light = 204;
constexpr std::uint8_t dark = 140;

// The digits and the minus sign, 3 x 5 dots each, a row in the low three
// bits of each byte (the leftmost dot the highest bit), drawn at twice the
// size: 10 pixels high in the 12 above the grid.
constexpr std::uint8_t glyphs[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 0, 7, 0, 0},
};
constexpr int dot = 2;
constexpr int advance = 4 * dot;

// One component of a colour with the given alpha, shown over a grey of under.
std::uint8_t blend(std::uint8_t value, std::uint8_t alpha, std::uint8_t under)
{
    return static_cast<std::uint8_t>((value * alpha + under * (255 - alpha) + 127) / 255);
}

struct canvas {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;

    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

void label(canvas& c, int left, int top, std::int32_t index)
{
    const std::string text = std::to_string(index);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = glyphs[text[i] == '-' ? 10 : text[i] - '0'];
        for (int y = 0; y < 5 * dot; ++y)
            for (int x = 0; x < 3 * dot; ++x)
                if (glyph[y / dot] >> (2 - x / dot) & 1) {
                    std::uint8_t* out = c.at(left + static_cast<int>(i) * advance + x, top + y);
                    out[0] = out[1] = out[2] = light;
                }
    }
}

// The left half of a swatch shows the colour as it is, the right half over
// the checkerboard: a colour of alpha 0 is seen as well as an opaque one.
void palettegrid(canvas& c, int left, const palette& pal)
{
    for (int y = 0; y < grid; ++y)
        for (int x = 0; x < grid; ++x) {
            const std::uint8_t* colour = pal.colors[(y / swatch) * 16 + x / swatch];
            std::uint8_t* out = c.at(left + x, gap + y);
            const bool plain = x % swatch < swatch / 2;
            const std::uint8_t under = (x / check + y / check) % 2 ? dark : light;
            for (int k = 0; k < 3; ++k)
                out[k] = plain ? colour[k] : blend(colour[k], colour[3], under);
        }
}

}  // namespace

std::string picture(const pplset& set)
{
    canvas c{gap + *set.count * (grid + gap), grid + 2 * gap, {}};
    c.pixels.assign(static_cast<std::size_t>(c.width) * c.height * 3, background);
    for (int p = 0; p < *set.count; ++p) {
        const int left = gap + p * (grid + gap);
        label(c, left, 1, set.palettes[p].index);
        palettegrid(c, left, set.palettes[p]);
    }
    pngio::writeimage image;
    image.width = static_cast<std::uint32_t>(c.width);
    image.height = static_cast<std::uint32_t>(c.height);
    image.kind = pngio::colourkind::rgb;
    image.pixels = c.pixels.data();
    std::string png;
    if (!pngio::encode(image, png))
        throw std::bad_alloc();
    return png;
}
