/*
 * Builds each synthetic asset file in memory from a seed and its index, so the same index gives
 * the same pixels on every run. A builder per file type draws sizes, value ranges, flags and a
 * palette index from its own random stream, fills a tight pixel buffer and hands it to frombuffer,
 * which makes the stored bitmap. generate and fonttree pass finished files one at a time to a
 * callback. filebytes and outputname then derive the disk bytes and PNG names from such a file,
 * and hold no state.
 */
#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bitmap.h"
#include "noise.h"
#include "rng.h"

namespace corpus {

namespace {

using assetwriter::storedbitmap;

constexpr std::uint64_t seed = 0x6E6F6C76;

// Files per kind at scale 1; together about 50 million pixels.
constexpr int fontfiles = 32;  // 96 glyphs each
// Textures and pictures weigh the same at scale 1: 256 x 256 x 256 and 4 x 2048 x 2048 are both
// 16,777,216 pixels.
constexpr int textures = 256;  // 256 x 256
constexpr int pictures = 4;    // 2048 x 2048
constexpr int packfiles = 32;  // about 64 sprites each

// Palette indices that the sets hold, and -1 for records without an index.
constexpr int shellindices[] = {-1, -2, 5150, 1136, 4294};
constexpr int lushindices[] = {-1, -2, 1976, 1977, 1135, 1136, 1467, 5150, 503, 506, 509, 1071};

template <std::size_t n>
std::optional<std::int32_t> pickindex(rng& random, const int (&indices)[n])
{
    // The upper bound is included, and that one extra outcome stands for a record without the
    // chunk. It differs from drawing -1, which is stored as an index.
    int i = random.range(0, static_cast<int>(n));
    if (i == static_cast<int>(n))
        return std::nullopt;  // no PiDX chunk
    return indices[i];
}

std::uint8_t clampvalue(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// px holds w * h values row by row without padding, so the lambda steps by w, not by a stride
// rounded up to 4.
storedbitmap frombuffer(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& px, std::uint32_t flags,
                        std::optional<std::int32_t> index)
{
    return assetwriter::makebitmap(
        w, h, [&](std::uint32_t x, std::uint32_t y) { return px[std::size_t{y} * w + x]; }, flags, index);
}

// A glyph of a font of height gh: a few strokes in one to three ink shades
// on value 0.
storedbitmap glyph(rng& random, int gh, int inkbase, int shades, std::uint32_t flags, std::optional<std::int32_t> index)
{
    int w = random.range(std::max(3, gh / 2), gh);
    int thick = std::max(1, gh / 9);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * gh, 0);
    // Strokes may run past the edges, and this test clips them. The shade depends on the row
    // alone: with gh 24 and 3 shades, rows 0-7 get inkbase, 8-15 inkbase + 1 and 16-23 inkbase +
    // 2. inkbase lies in 16..240, so ink is never the background value 0 and never overflows a
    // byte.
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= gh)
            return;
        px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(inkbase + (y * shades) / gh);
    };
    int strokes = random.range(2, 4);
    for (int s = 0; s < strokes; ++s) {
        int shape = random.range(0, 3);
        // Both are drawn for every shape, even where one goes unused. Adding, dropping or
        // reordering a draw changes everything drawn later in the file.
        int a = random.range(0, w - 1), b = random.range(1, gh - 2);
        for (int t = 0; t < thick; ++t) {
            switch (shape) {
            case 0:  // stem
                for (int y = 1; y < gh - 1; ++y)
                    ink(a + t, y);
                break;
            case 1:  // bar
                for (int x = 0; x < w; ++x)
                    ink(x, b + t);
                break;
            // Runs from column a towards its mirror w - 1 - a, so it leans left when a is past the
            // middle. With w 12, a 2 and gh 24, row 1 lands on column 2 and row 22 on column 8.
            case 2:  // diagonal
                for (int y = 1; y < gh - 1; ++y)
                    ink(a + t + (y * (w - 1 - 2 * a)) / gh, y);
                break;
            // An ellipse of 48 points centred on row b; each further pass of t shrinks both radii
            // by one, so the line thickens inwards.
            default: {  // bowl
                double cx = (w - 1) / 2.0, cy = b, rx = w / 2.5, ry = gh / 4.0;
                for (int k = 0; k < 48; ++k) {
                    double an = k * 6.2831853 / 48;
                    ink(static_cast<int>(std::lround(cx + (rx - t) * std::cos(an))),
                        static_cast<int>(std::lround(cy + (ry - t) * std::sin(an))));
                }
            }
            }
        }
    }
    return frombuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(gh), px, flags, index);
}

file fontfile(int i)
{
    // Each builder adds its own offset to the index before the xor, which keeps the streams of
    // fonts, textures, pictures and packs apart for equal i.
    rng random(seed ^ (0x100000ull + static_cast<std::uint64_t>(i)));
    file item;
    item.type = kind::font;
    char name[32];
    std::snprintf(name, sizeof name, "font%03d.pft", i);
    item.name = std::string(subdir(kind::font)) + "/" + name;
    int gh = random.range(6, 24);
    int shades = random.range(1, 3);
    int inkbase = random.range(16, 240);
    std::uint32_t flags = random.range(0, 1) ? BMA_TRANSPARENT : 0;
    // Drawn once per font, like the flags, so all 96 glyphs share them.
    auto index = pickindex(random, shellindices);
    for (int g = 0; g < 96; ++g)
        item.bitmaps.push_back(glyph(random, gh, inkbase, shades, flags, index));
    return item;
}

// A 256 x 256 terrain texture over 32 to 96 consecutive values.
file texture(int i)
{
    rng random(seed ^ (0x200000ull + static_cast<std::uint64_t>(i)));
    file item;
    item.type = kind::picture;
    char name[32];
    std::snprintf(name, sizeof name, "tex%04d.bmp", i);
    item.name = std::string(subdir(kind::picture)) + "/" + name;
    const std::uint32_t size = 256;
    int values = random.range(32, 96);
    int base = random.range(1, 255 - values);
    std::vector<float> field = fractal(random, size, size, 64, 2, 0.5);
    std::vector<std::uint8_t> px(field.size());
    // base + values is at most 255, so the top value is 254, and base starts at 1, so 0 stays
    // unused. The min catches a field value of 1: with 96 values it would give step 96, one past
    // the last.
    for (std::size_t p = 0; p < px.size(); ++p)
        px[p] = static_cast<std::uint8_t>(base + std::min(values - 1, static_cast<int>(field[p] * values)));
    std::uint32_t flags = random.range(0, 9) == 0 ? BMA_TRANSPARENT : 0;
    item.bitmaps.push_back(frombuffer(size, size, px, flags, pickindex(random, lushindices)));
    return item;
}

// A 2048 x 2048 landscape: land over 64 to 96 values, flat rippled water.
file picture(int i)
{
    rng random(seed ^ (0x300000ull + static_cast<std::uint64_t>(i)));
    file item;
    item.type = kind::picture;
    char name[32];
    std::snprintf(name, sizeof name, "pic%02d.bmp", i);
    item.name = std::string(subdir(kind::picture)) + "/" + name;
    const std::uint32_t size = 2048;
    int values = random.range(64, 96);
    int base = random.range(8, 255 - values);
    int water = random.range(1, 250);
    double level = 0.25 + 0.1 * random.unit();
    std::vector<float> field = fractal(random, size, size, 512, 2, 0.55);
    std::vector<float> ripple = fractal(random, size, size, 8, 2, 0.5);
    std::vector<std::uint8_t> px(field.size());
    for (std::size_t p = 0; p < px.size(); ++p) {
        double h = field[p];
        // Below level the ripple, for values in 0..1, adds -1, 0 or 1 to water; the factor 2.99
        // keeps a ripple of 1 from giving a fourth step. Above it, the remaining heights are
        // stretched over the whole ramp: with level 0.25 and 64 values, h 0.625 gives base + 32.
        if (h < level)
            px[p] = static_cast<std::uint8_t>(water + static_cast<int>(ripple[p] * 2.99) - 1);
        else
            px[p] = static_cast<std::uint8_t>(
                base + std::min(values - 1, static_cast<int>((h - level) / (1 - level) * values)));
    }
    item.bitmaps.push_back(frombuffer(size, size, px, 0, pickindex(random, lushindices)));
    return item;
}

// A sprite of 32 to 128 px: a shaded blob of one or two ramps on value 0.
storedbitmap sprite(rng& random)
{
    std::uint32_t w = static_cast<std::uint32_t>(random.range(32, 128));
    std::uint32_t h = static_cast<std::uint32_t>(random.range(32, 128));
    std::vector<float> edge = fractal(random, w, h, 16, 4, 0.5);
    std::vector<float> shade = fractal(random, w, h, 32, 2, 0.55);
    int ramp1 = random.range(1, 239), ramp2 = random.range(1, 239);
    int len1 = random.range(8, 16), len2 = random.range(6, 12);
    std::vector<std::uint8_t> px(std::size_t{w} * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::size_t p = std::size_t{y} * w + x;
            // Dividing by 2.0 keeps the subtraction in floating point; an unsigned w / 2 would
            // wrap left of the centre. dx and dy reach 1 at 45% of the size from the centre, and
            // edge moves the outline in or out.
            double dx = (x - w / 2.0) / (w * 0.45), dy = (y - h / 2.0) / (h * 0.45);
            if (dx * dx + dy * dy > 0.55 + 0.6 * edge[p])
                continue;
            // Values climb the ramp towards the upper left. At the centre with shade 0.5, t is
            // 0.55, so a ramp of 16 from 100 gives 108. The highest possible value is 239 + 15 =
            // 254.
            double t = std::clamp(0.55 - 0.2 * (dx + dy) + 0.5 * (shade[p] - 0.5), 0.0, 1.0);
            bool second = shade[p] > 0.7;
            int base = second ? ramp2 : ramp1, len = second ? len2 : len1;
            px[p] = clampvalue(base + t * (len - 1));
        }
    }
    std::uint32_t flags;
    // Out of 20 equal chances: 10 transparent, 3 also translucent, 2 additive, 1 alpha88, 1
    // subtractive and fuzzy, 3 plain.
    int pick = random.range(0, 19);
    if (pick < 10)
        flags = BMA_TRANSPARENT;
    else if (pick < 13)
        flags = BMA_TRANSPARENT | BMA_TRANSLUCENT;
    else if (pick < 15)
        flags = BMA_ADDITIVE;
    else if (pick < 16)
        flags = BMA_ALPHA88;
    else if (pick < 17)
        flags = BMA_SUBTRACTIVE | BMA_FUZZY;
    else
        flags = 0;
    return frombuffer(w, h, px, flags, pickindex(random, lushindices));
}

file pack(int i)
{
    rng random(seed ^ (0x400000ull + static_cast<std::uint64_t>(i)));
    file item;
    item.type = kind::pack;
    char name[32];
    std::snprintf(name, sizeof name, "pack%03d.pba", i);
    item.name = std::string(subdir(kind::pack)) + "/" + name;
    int sprites = random.range(48, 80);
    for (int s = 0; s < sprites; ++s)
        item.bitmaps.push_back(sprite(random));
    return item;
}

// At least one file of each type remains at small scales: 0.1 gives 3 fonts, 26 textures, 1
// picture and 3 packs, so the pixel total does not shrink evenly.
int scaled(int count, double scale) { return std::max(1, static_cast<int>(std::lround(count * scale))); }

}  // namespace

const char* subdir(kind type)
{
    switch (type) {
    case kind::font: return "fonts";
    case kind::picture: return "pictures";
    default: return "packs";
    }
}

// Must agree with the index tables above: fonts draw from shellindices, the others from
// lushindices.
const char* setname(kind type) { return type == kind::font ? "Shell" : "lushday"; }

// The file passed to each is a temporary that dies after the call; a caller that needs it later
// must copy it, as benchback does.
void generate(double scale, const std::function<void(const file&)>& each)
{
    for (int i = 0; i < scaled(fontfiles, scale); ++i)
        each(fontfile(i));
    for (int i = 0; i < scaled(textures, scale); ++i)
        each(texture(i));
    for (int i = 0; i < scaled(pictures, scale); ++i)
        each(picture(i));
    for (int i = 0; i < scaled(packfiles, scale); ++i)
        each(pack(i));
}

void fonttree(int files, const std::function<void(const file&)>& each)
{
    for (int i = 0; i < files; ++i) {
        file item = fontfile(i);
        char name[64];
        // Font 13 goes to g00/bold and font 20 to g01/plain. Only the name is replaced, after the
        // pixels are made.
        std::snprintf(name, sizeof name, "%s/g%02d/%s/font%03d.pft", fonttreedir, i / 16,
                      (i / 8) % 2 ? "bold" : "plain", i);
        item.name = name;
        each(item);
    }
}

std::string filebytes(const file& item)
{
    // A picture is one bare record, so it needs at least one bitmap; the other types join all
    // their records into a stream, which fonts wrap once more.
    if (item.type == kind::picture)
        return assetwriter::pbmprecord(item.bitmaps.front());
    std::vector<std::string> records;
    for (const storedbitmap& image : item.bitmaps)
        records.push_back(assetwriter::pbmprecord(image));
    std::string stream = assetwriter::pbmastream(records);
    return item.type == kind::font ? assetwriter::fontfilebytes(stream) : stream;
}

std::string outputname(const file& item, std::size_t i)
{
    // A picture swaps its extension, tex0007.bmp to tex0007.png, and ignores i; the others append
    // it, as in font003.pft.012.png. benchback skips a bitmap whose PNG is not found under this
    // name, so the pattern must match the converters' own.
    if (item.type == kind::picture)
        return item.name.substr(0, item.name.rfind('.') + 1) + "png";
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03zu.png", i);
    return item.name + suffix;
}

}  // namespace corpus
