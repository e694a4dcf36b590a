// Writes a small sample tree for the demo: font files, pictures and packs in
// nested directories, opaque, transparent and translucent, over several
// palettes.  Usage: mksamples <directory>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assetwriter.h"
#include "bitmap.h"
#include "palette.h"

namespace {

using assetwriter::makebitmap;
using assetwriter::storedbitmap;

// Pixel values chosen from one shade ramp of a palette: base is the ramp's
// first value, t runs from 0 (dark) to 1 (light).
std::uint8_t shade(int base, int length, double t)
{
    // With length 16, t = 0.5 gives 7.5, which rounds to 8, so the result is base + 8.
    int step = static_cast<int>(std::lround(t * (length - 1)));
    // A t outside 0 to 1 is held at the ramp's ends, since a larger step would take a colour from
    // the neighbouring ramp.
    if (step < 0)
        step = 0;
    if (step > length - 1)
        step = length - 1;
    return static_cast<std::uint8_t>(base + step);
}

// The palettes are laid out as ramps of 16 shades, dark to light.  Returns
// the first value of the ramp of the given palette whose middle shade comes
// closest to the colour asked for, so the samples look right in whatever
// colours the palettes hold.
int ramp(const char* setName, std::int32_t index, int red, int green, int blue)
{
    // Without the palette the first ramp considered, 16, is returned, so drawing still works.
    const palette* pal = pal::findpal(index, setName).pal;
    if (!pal)
        return 16;
    int best = 16;
    long bestdistance = -1;
    // The ramps at 0 and 240 are left out. Shades drawn from the result therefore lie between 16
    // and 239 and never meet value 0, which the pictures with a background use for it.
    for (int base = 16; base < 240; base += 16) {
        const std::uint8_t* c = pal->colors[base + 9];
        long distance = (c[0] - red) * (c[0] - red) + (c[1] - green) * (c[1] - green) + (c[2] - blue) * (c[2] - blue);
        // A negative bestdistance means no ramp has been measured yet. The comparison is strict,
        // so of two equally close ramps the lower one stays.
        if (bestdistance < 0 || distance < bestdistance) {
            best = base;
            bestdistance = distance;
        }
    }
    return best;
}

// Glyph-like marks on a transparent background (value 0).
storedbitmap glyph(int which)
{
    const std::uint32_t w = 12, h = 16;
    // The palette index here and the one given to makebitmap below must be the same, or the values
    // would be looked up in a palette they were not chosen from. The other pictures keep this rule
    // too.
    const int ink = ramp("Shell", 5150, 230, 230, 240);
    return makebitmap(
        w, h,
        [which, ink](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            int cx = static_cast<int>(x), cy = static_cast<int>(y);
            bool on = false;
            // Any which from 0 up is accepted, and the marks repeat after six.
            switch (which % 6) {
            case 0:
                on = (cx >= 2 && cx <= 3 && cy >= 2 && cy <= 13) || (cy >= 12 && cy <= 13 && cx >= 2 && cx <= 9);
                break;  // L
            case 1:
                on = (cx == 2 || cx == 3 || cx == 8 || cx == 9) && cy >= 2 && cy <= 13;
                on = on || (cy >= 7 && cy <= 8 && cx >= 2 && cx <= 9);
                break;  // H
            case 2: {
                // The centre of a 12 by 16 grid counted from 0 is 5.5, 7.5. The factor 0.6 shrinks
                // vertical distance, so the outer radius 5.0 reaches 5 columns sideways but about
                // 6.4 rows up and down.
                double dx = cx - 5.5, dy = cy - 7.5;
                double r = std::sqrt(dx * dx + dy * dy * 0.6);
                on = r >= 3.2 && r <= 5.0;
                break;
            }  // O
            case 3:
                on = (cy >= 2 && cy <= 3 && cx >= 1 && cx <= 10) || (cx >= 5 && cx <= 6 && cy >= 2 && cy <= 13);
                break;  // T
            case 4:
                // Two strokes lean 0.3 columns per row in opposite directions and cross at the
                // centre. In row 2 their middles are at 3.85 and 7.15.
                on = (std::abs(cx - 5.5 - (cy - 7.5) * 0.3) < 1.2 || std::abs(cx - 5.5 + (cy - 7.5) * 0.3) < 1.2) &&
                     cy >= 2 && cy <= 13;
                break;  // X
            default:
                on = (cx >= 2 && cx <= 3 && cy >= 2 && cy <= 13) ||
                     ((cy == 2 || cy == 3 || cy == 7 || cy == 8) && cx >= 2 && cx <= 8);
                break;  // F
            }
            // 0.5 * y comes first and makes the division a floating-point one. Row 2 gives t =
            // 0.4625, shade 7; row 13 gives about 0.81, shade 12.
            return on ? shade(ink, 16, 0.4 + 0.5 * y / h) : 0;
        },
        BMA_TRANSPARENT, 5150);
}

storedbitmap sunset()
{
    const std::uint32_t w = 160, h = 100;
    const int sky = ramp("lushday", 503, 90, 130, 220);
    const int sun = ramp("lushday", 503, 240, 200, 60);
    const int hills = ramp("lushday", 503, 60, 150, 60);
    return makebitmap(
        w, h,
        [=](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            // The skyline swings around 78 by at most 12, so it stays between 66 and 90.
            double hill = 78 + 8 * std::sin(x / 17.0) + 4 * std::sin(x / 5.3);
            // Tested before the sun, so the hill covers the disc where they overlap. h - y is
            // unsigned but cannot wrap, as y is less than h.
            if (y > hill)
                return shade(hills, 16, 0.15 + 0.5 * (h - y) / (h - 70.0));  // hills
            // The disc has radius 18; its brightness falls from 1.0 in the middle to about 0.55 at
            // the rim.
            double dx = x - 110.0, dy = y - 62.0;
            if (dx * dx + dy * dy < 18 * 18)
                return shade(sun, 16, 1.0 - std::sqrt(dx * dx + dy * dy) / 40.0);  // the sun, setting
            return shade(sky, 16, 0.2 + 0.8 * y / hill);                           // sky
        },
        0, 503);
}

storedbitmap tree()
{
    const std::uint32_t w = 48, h = 64;
    const int leaves = ramp("lushday", 506, 50, 160, 50);
    const int bark = ramp("lushday", 506, 130, 90, 50);
    return makebitmap(
        w, h,
        [=](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            double dx = x - 23.5, dy = y - 24.0;
            double r = std::sqrt(dx * dx + dy * dy);
            // The crown reaches down to row 43 and the trunk starts at row 40, so no gap opens
            // between them; in the shared rows the crown wins.
            if (r < 20)
                return shade(leaves, 16, 0.9 - r / 28.0 + 0.1 * std::sin(x * 1.7 + y * 2.3));  // crown
            // x - 20 is unsigned and relies on the test x >= 20. The shade runs from 0.3 at the
            // left edge to 0.65 at the right.
            if (x >= 20 && x <= 27 && y >= 40)
                return shade(bark, 16, 0.3 + 0.05 * (x - 20));  // trunk
            return 0;
        },
        BMA_TRANSPARENT, 506);
}

storedbitmap glow()
{
    const std::uint32_t w = 64, h = 64;
    const int fire = ramp("lushday", 1976, 250, 160, 40);
    return makebitmap(
        w, h,
        [fire](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            double dx = x - 31.5, dy = y - 31.5;
            // Scaled so that 1.0 is the circle's edge. Just inside it the ramp's darkest shade is
            // used, which is still a different value from the 0 outside.
            double r = std::sqrt(dx * dx + dy * dy) / 32.0;
            return r >= 1.0 ? 0 : shade(fire, 16, 1.0 - r);
        },
        BMA_TRANSLUCENT, 1976);
}

// which must be 0 to 4: the switch takes any number, but hues has five rows and is indexed
// unchecked.
storedbitmap icon(int which)
{
    const std::uint32_t size = 32;
    static const int hues[5][3] = {{220, 60, 50}, {60, 110, 220}, {60, 180, 80}, {240, 210, 60}, {160, 80, 200}};
    const int base = ramp("lushday", 509, hues[which][0], hues[which][1], hues[which][2]);
    return makebitmap(
        size, size,
        [which, base](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            double dx = x - 15.5, dy = y - 15.5;
            double r = std::sqrt(dx * dx + dy * dy);
            bool in = false;
            switch (which) {
            case 0: in = r < 13; break;                                  // disc
            case 1: in = std::abs(dx) < 11 && std::abs(dy) < 11; break;  // square
            case 2: in = std::abs(dx) + std::abs(dy) < 14; break;        // diamond
            case 3: in = r > 8 && r < 14; break;                         // ring
            default: in = std::abs(dx) < 4 || std::abs(dy) < 4; break;   // cross
            }
            if (!in)
                return 0;
            // dx + dy lies between -31 and 31, so t runs from about 0.94 at the top left to 0.16
            // at the bottom right and needs no clamping.
            return shade(base, 16, 0.95 - (dx + dy + 32) / 80.0);  // lit from the top left
        },
        BMA_TRANSPARENT, 509);
}

// which must be 0 to 2, the rows of hues.
storedbitmap tile(int which)
{
    const std::uint32_t size = 64;
    static const int hues[3][3] = {{70, 150, 60}, {140, 100, 60}, {130, 130, 130}};
    const int base = ramp("lushday", 1071, hues[which][0], hues[which][1], hues[which][2]);
    return makebitmap(
        size, size,
        [which, base](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
            // The two terms add at most 0.25 and 0.2 either way, so v stays between 0.05 and 0.95
            // and inside the ramp.
            double v = 0.5 + 0.25 * std::sin((x + which * 13) / 7.0) * std::cos((y - which * 5) / 9.0) +
                       0.2 * std::sin((x * 0.8 + y * 1.3) / 11.0);
            return shade(base, 16, v);
        },
        0, 1071);
}

// Reports a failed write itself, so the caller only has to turn false into a status. Folders that
// already exist are no error.
bool save(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    if (assetwriter::writefile(file.string(), bytes))
        return true;
    std::fprintf(stderr, "mksamples: cannot write %s\n", file.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // A name starting with '-' is taken for an option (--help among them),
    // never made into a folder; ./-name reaches such a folder.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mksamples <directory>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    using assetwriter::pbmprecord;

    // The counts 6, 5 and 3 follow the shapes glyph, icon and tile can draw; raising the last two
    // needs new rows in their hues first.
    std::vector<std::string> letters;
    letters.reserve(6);
    for (int i = 0; i < 6; ++i)
        letters.push_back(pbmprecord(glyph(i)));
    std::vector<std::string> icons;
    icons.reserve(5);
    for (int i = 0; i < 5; ++i)
        icons.push_back(pbmprecord(icon(i)));
    std::vector<std::string> tiles;
    tiles.reserve(3);
    for (int i = 0; i < 3; ++i)
        tiles.push_back(pbmprecord(tile(i)));

    // The chain stops at the first file that fails: later pictures are neither drawn nor written,
    // and the files already saved stay.
    bool ok = save(root / "fonts" / "letters.pft", assetwriter::fontfilebytes(assetwriter::pbmastream(letters))) &&
              save(root / "pictures" / "sunset.bmp", pbmprecord(sunset())) &&
              save(root / "pictures" / "Tree.BMP", pbmprecord(tree())) &&
              save(root / "pictures" / "effects" / "glow.bmp", pbmprecord(glow())) &&
              save(root / "packs" / "icons.pba", assetwriter::pbmastream(icons)) &&
              save(root / "packs" / "terrain" / "tiles.pba", assetwriter::pbmastream(tiles));
    return ok ? 0 : 1;
}
