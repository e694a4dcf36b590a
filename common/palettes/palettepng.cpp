// PNG palette: a picture of 16 x 16 pixels, colour i the pixel at column
// i mod 16 of row i div 16.  It is read by its pixels, whatever its colour
// type, bit depth or palette order, so that a palette an editor saves again
// (reordered, its duplicates dropped, as truecolour) gives the colours it
// shows.  Its alpha is taken only where the file states it for every
// colour: an alpha channel, or a transparency table with an entry for every
// palette entry (256 of 256, or a deduplicated palette's all).  An editor
// that keeps one-bit transparency writes a table of one entry: its alpha
// is not taken, and where it has made several colours one transparent
// colour, their colours are lost: such a file is refused.
// Written as an indexed picture of the pixels 0 to 255 with a palette and a
// transparency table of 256 entries each.
#include <cstring>
#include <new>

#include "paletteformats.h"
#include "palettetext.h"
#include "pngread.h"
#include "pngwrite.h"

namespace palfile::fmt {

using namespace text;

namespace {

constexpr int side = 16;

// The library's message, kept to printable text.
std::string printable(const std::string& message)
{
    std::string out;
    for (char c : message)
        out += c >= ' ' && c <= '~' ? c : '?';
    return out;
}

}  // namespace

bool readpng(std::string_view bytes, colours& out, problem& wrong)
{
    pngio::decodelimits limits;
    limits.maxwidth = side;
    limits.maxheight = side;
    pngio::rgbaimage image;
    const pngio::decodeoutcome outcome = pngio::decode(bytes.data(), bytes.size(), limits, image);
    if (outcome.failure == pngio::decodefailure::toolarge ||
        (outcome && (image.width != side || image.height != side)))
        return fail(wrong, 0, "a palette picture is 16 x 16 pixels, this one " + std::to_string(image.width) + " x " +
                                  std::to_string(image.height));
    if (outcome.failure == pngio::decodefailure::outofmemory)
        throw std::bad_alloc();
    if (!outcome)
        return fail(wrong, 0, printable(outcome.describe()));
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 4; ++k)
            out.rgba[c][k] = image.pixel(c % side, c / side)[k];
    out.hasalpha = (image.colortype & 4) != 0 ||
                   (image.colortype == 3 && image.trnsentries > 0 && image.trnsentries >= image.plteentries);
    if (out.hasalpha)
        return true;
    // An editor that keeps one-bit transparency saves every colour it makes
    // transparent as its one transparent entry: fully transparent colours
    // that have become one have lost their own colours, and taking the
    // pixels would change them in silence.
    std::string lost;
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        bool shared = false;
        for (int d = 0; d < 256 && !shared; ++d)
            shared = d != c && out.rgba[c][3] == 0 && out.rgba[d][3] == 0 &&
                     std::memcmp(out.rgba[c], out.rgba[d], 3) == 0;
        if (shared && ++count <= 8)
            lost += (lost.empty() ? "" : ", ") + std::to_string(c);
    }
    if (count > 0)
        return fail(wrong, 0,
                    std::to_string(count) + " colours (" + lost + (count > 8 ? ", ..." : "") +
                        ") are one fully transparent colour in a picture without alpha for every colour: their own "
                        "colours are lost (an editor that keeps one-bit transparency saves them all as one); bring "
                        "this palette as .gpl, or as a PNG with alpha for every colour");
    return true;
}

std::string writepng(const palette& pal)
{
    std::uint8_t pixels[256];
    std::uint8_t plte[256 * 3];
    std::uint8_t trns[256];
    for (int c = 0; c < 256; ++c) {
        pixels[c] = static_cast<std::uint8_t>(c);
        for (int k = 0; k < 3; ++k)
            plte[c * 3 + k] = pal.colors[c][k];
        trns[c] = pal.colors[c][3];
    }
    pngio::writeimage image;
    image.width = side;
    image.height = side;
    image.kind = pngio::colourkind::indexed;
    image.pixels = pixels;
    image.plte = plte;
    image.plteentries = 256;
    image.trns = trns;
    image.trnsentries = 256;
    std::string out;
    if (!pngio::encode(image, out))
        throw std::bad_alloc();  // the picture is always one the library takes: only memory can lack
    return out;
}

}  // namespace palfile::fmt
