// pngback on PNGs as editors save them, made by code: translucency rounded
// to on/off alpha (an indexed save with a transparent colour, an indexed
// save that loads translucent pixels opaque, an alpha channel of 0 and 255),
// a picture flattened onto a background, and the refusals whose line must
// lead somewhere safe.
#include <png.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colortables.h"
#include "e2e.h"
#include "palette.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;
namespace fs = std::filesystem;

using runresult = toolresult;

runresult pngback(const std::vector<std::string>& args, const tempdir& root)
{
    return runwitherrors(pngbackpath, args, root.str());
}

std::string sep() { return toolrunner() ? "\\" : "/"; }

// ---- the bitmap and its colours ----------------------------------------

struct colourtable {
    std::uint8_t c[256][4];
    colourtable(const char* setName, std::int32_t index, std::uint32_t flags)
    {
        indexcolours(*pal::findpal(index, setName).pal, flags, c);
    }
    bool samergb(int i, int j) const { return c[i][0] == c[j][0] && c[i][1] == c[j][1] && c[i][2] == c[j][2]; }
    // Indices whose alpha passes want and whose red, green and blue no other
    // index has.
    std::vector<std::uint8_t> unique(const std::function<bool(std::uint8_t alpha)>& want) const
    {
        std::vector<std::uint8_t> found;
        for (int i = 0; i < 256; ++i) {
            bool alone = true;
            for (int j = 0; j < 256 && alone; ++j)
                alone = i == j || !samergb(i, j);
            if (alone && want(c[i][3]))
                found.push_back(static_cast<std::uint8_t>(i));
        }
        return found;
    }
};

constexpr std::uint32_t W = 13, H = 7;  // odd: every row padded

// A bitmap of index pixel(x, y), and the bytes of its file.
struct glowfile {
    storedbitmap image;
    std::string bytes() const { return pbmprecord(image); }
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return image.pixels[y * ((W + 3) & ~3u) + x]; }
    std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return image.pixels[y * ((W + 3) & ~3u) + x]; }
};

glowfile makefile(std::uint32_t flags, std::int32_t index,
                  const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel)
{
    return {makebitmap(W, H, pixel, flags, index, 0xEE)};
}

// ---- pictures ----------------------------------------------------------

void appendbytes(png_structp png, png_bytep data, std::size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushnothing(png_structp) {}

// A PNG as an editor saves it: RGB, RGBA, or indexed with the given
// palette entries (red, green, blue, alpha) and as many tRNS entries as
// trns says.
struct savedpng {
    enum { rgb, rgba, indexed } type = rgba;
    std::vector<std::uint8_t> pixels;               // RGBA, or indices for indexed
    std::vector<std::array<std::uint8_t, 4>> plte;  // indexed: its entries
    int trns = 0;                                   // indexed: tRNS entries

    std::string encode() const
    {
        std::string bytes;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            ADD_FAILURE() << "libpng refused the test's picture";
            return {};
        }
        png_set_write_fn(png, &bytes, appendbytes, flushnothing);
        const int colortype = type == rgb    ? PNG_COLOR_TYPE_RGB
                              : type == rgba ? PNG_COLOR_TYPE_RGB_ALPHA
                                             : PNG_COLOR_TYPE_PALETTE;
        png_set_IHDR(png, info, W, H, 8, colortype, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (const auto& e : plte) {
            colours.push_back({e[0], e[1], e[2]});
            alphas.push_back(e[3]);
        }
        if (type == indexed) {
            png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
            if (trns > 0)
                png_set_tRNS(png, info, alphas.data(), trns, nullptr);
        }
        png_write_info(png, info);
        const std::size_t channels = type == rgb ? 3 : type == rgba ? 4 : 1;
        std::vector<std::vector<png_byte>> rows(H);
        std::vector<png_bytep> pointers;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x)
                for (std::size_t k = 0; k < channels; ++k)
                    rows[y].push_back(pixels[(y * W + x) * (type == indexed ? 1 : 4) + k]);
            pointers.push_back(rows[y].data());
        }
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return bytes;
    }
};

// The RGBA picture of a bitmap, each pixel passed through look.
std::vector<std::uint8_t> shown(const glowfile& file, const colourtable& colours,
                                const std::function<std::array<std::uint8_t, 4>(const std::uint8_t*)>& look)
{
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const auto c = look(colours.c[file.at(x, y)]);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    return rgba;
}

// An RGBA picture as an indexed PNG of its distinct colours, in the order
// they come; tRNS for all of them.
savedpng indexedof(const std::vector<std::uint8_t>& rgba)
{
    savedpng png;
    png.type = savedpng::indexed;
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
        const std::array<std::uint8_t, 4> c{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
        std::size_t i = 0;
        while (i < png.plte.size() && png.plte[i] != c)
            ++i;
        if (i == png.plte.size())
            png.plte.push_back(c);
        png.pixels.push_back(static_cast<std::uint8_t>(i));
    }
    png.trns = static_cast<int>(png.plte.size());
    return png;
}

// The editors' saves of a translucent bitmap.  One that keeps on/off
// alpha only, measured: below 128 its one transparent colour (not the
// pixel's), 128 and more opaque in the pixel's own colour; indexed, or with
// an alpha channel.  One that loads translucency away: its PLTE the
// palette's colours in order, a tRNS of one entry (index 0, transparent),
// every other pixel opaque in its own colour.
enum class editor { roundedindexed, roundedrgba, opaqueindexed };

std::array<std::uint8_t, 4> rounded(const std::uint8_t* c)
{
    if (c[3] < 128)
        return {194, 132, 85, 0};
    return {c[0], c[1], c[2], 255};
}

std::string saveas(editor e, const glowfile& file, const colourtable& colours)
{
    if (e == editor::opaqueindexed) {
        savedpng png;
        png.type = savedpng::indexed;
        for (int i = 0; i < 256; ++i)
            png.plte.push_back(
                {colours.c[i][0], colours.c[i][1], colours.c[i][2], static_cast<std::uint8_t>(i == 0 ? 0 : 255)});
        png.trns = 1;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x)
                png.pixels.push_back(file.at(x, y));
        return png.encode();
    }
    savedpng png;
    png.pixels = shown(file, colours, rounded);
    if (e == editor::roundedindexed)
        return indexedof(png.pixels).encode();
    return png.encode();
}

}  // namespace

// A glow of translucent indices (below 128 and above) on a transparent
// ground: opened and saved by an editor that keeps only on/off alpha, it
// comes back unchanged, and a block painted in palette colours comes back
// alone.  The glow's palette is translucent but for index 0.
TEST(pngbackedits, translucencyroundedbyaneditorisnoedit)
{
    const char* setName = "lushday";
    const colourtable colours(setName, 1976, BMA_TRANSLUCENT);
    ASSERT_EQ(colours.c[0][3], 0);
    const auto low = colours.unique([](std::uint8_t a) { return a > 0 && a < 128; });
    const auto high = colours.unique([](std::uint8_t a) { return a >= 128 && a < 255; });
    ASSERT_TRUE(low.size() >= 8 && high.size() >= 8);

    struct editcase {
        const char* label;
        editor by;
        bool painted;
        bool lowonly;  // every translucent pixel below 128
    };
    const editcase cases[] = {
        {"rounded, indexed, untouched", editor::roundedindexed, false, false},
        {"rounded, indexed, a block painted", editor::roundedindexed, true, false},
        {"rounded, indexed, all below 128", editor::roundedindexed, false, true},
        {"rounded, RGBA, a block painted", editor::roundedrgba, true, false},
        {"loaded opaque, untouched", editor::opaqueindexed, false, false},
        {"loaded opaque, a block painted", editor::opaqueindexed, true, false},
    };
    for (const editcase& c : cases) {
        SCOPED_TRACE(c.label);
        const glowfile original = makefile(BMA_TRANSLUCENT, 1976, [&](std::uint32_t x, std::uint32_t y) {
            if ((x + y) % 4 == 0)
                return std::uint8_t{0};
            const auto& pool = c.lowonly || (x + 2 * y) % 3 != 0 ? low : high;
            return pool[(x * 5 + y * 3) % pool.size()];
        });
        glowfile edited = original;
        std::uint32_t block = 0;
        if (c.painted)
            for (std::uint32_t y = 2; y < 5; ++y)
                for (std::uint32_t x = 3; x < 7; ++x) {
                    // Painted opaque in the colours of the glow's palette
                    // (the translucent indices an on/off save shows opaque).
                    edited.at(x, y) = high[(x * 7 + y) % high.size()];
                    block += original.at(x, y) != edited.at(x, y);
                }
        tempdir root;
        root.write("art/glow.bmp", original.bytes());
        root.write("art/glow.png", saveas(c.by, edited, colours));
        const filestate before = stateof(root.path() / "art/glow.bmp");

        runresult r = pngback({"--set", setName, "art"}, root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string shownpath = "art" + sep() + "glow.bmp";
        if (!c.painted) {
            EXPECT_EQ(r.out, shownpath + ": unchanged\n0 files written, 1 unchanged, 0 failed\n");
            EXPECT_EQ(stateof(root.path() / "art/glow.bmp"), before);
        } else {
            EXPECT_EQ(r.out, shownpath + ": 1 of 1 bitmap changed, " + std::to_string(block) +
                                 " pixels\n1 file written, 0 unchanged, 0 failed\n");
            EXPECT_TRUE(readbytes(root.path() / "art/glow.bmp") == edited.bytes());
        }
    }
}

// A glyph whose transparent ground an RGB save painted in a colour: refused
// with a line that names the cause, written as painted only when asked.
TEST(pngbackedits, aflattenedpictureisrefusedunlessaccepted)
{
    const colourtable colours("Shell", -1, BMA_TRANSPARENT);
    const auto opaque = colours.unique([](std::uint8_t a) { return a == 255; });
    ASSERT_GE(opaque.size(), 3u);
    const std::uint8_t ink = opaque[0];
    const std::uint8_t paper = opaque[1];  // the ground it was flattened onto
    const glowfile glyph = makefile(BMA_TRANSPARENT, -1, [&](std::uint32_t x, std::uint32_t y) {
        return x == 6 || y == 3 ? ink : std::uint8_t{0};
    });
    glowfile flattened = glyph;
    std::uint32_t ground = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            if (flattened.at(x, y) == 0) {
                flattened.at(x, y) = paper;
                ++ground;
            }
    savedpng png;
    png.type = savedpng::rgb;
    png.pixels = shown(flattened, colours, [](const std::uint8_t* c) {
        return std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
    });

    tempdir root;
    root.write("art/glyph.bmp", glyph.bytes());
    root.write("art/glyph.png", png.encode());
    const filestate before = stateof(root.path() / "art/glyph.bmp");
    const std::string shownbmp = "art" + sep() + "glyph.bmp";

    runresult refused = pngback({"art"}, root);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, shownbmp + ": not written\n0 files written, 0 unchanged, 1 failed\n");
    EXPECT_EQ(refused.err, "pngback: art" + sep() + "glyph.png: " + std::to_string(ground) +
                               " pixels transparent or translucent in their bitmap are opaque in other colours: the "
                               "picture lost its transparency (saved without alpha, or flattened); save it with "
                               "transparency (RGBA, or indexed with its transparent colours) or give "
                               "--accept-flattened to take them as painted\n");
    EXPECT_EQ(stateof(root.path() / "art/glyph.bmp"), before);

    runresult accepted = pngback({"--accept-flattened", "art"}, root);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, shownbmp + ": 1 of 1 bitmap changed, " + std::to_string(ground) +
                                " pixels\n1 file written, 0 unchanged, 0 failed\n");
    EXPECT_TRUE(readbytes(root.path() / "art/glyph.bmp") == flattened.bytes());
}

// A refusal for colours outside the palette names what seems to have
// happened: the setting under which every pixel is in the palette (a set
// forgotten, the force switch forgotten), an editor's re-quantisation
// (colours of a fixed cube), or, where a pixel or two miss, the options
// that map them.  Nothing is written.
TEST(pngbackedits, arefusalnamesitslikeliestcause)
{
    // A set whose colours for index -1 no other set shares, so that the
    // hint can name it alone.
    std::string otherset;
    for (int s = 0; s < pplsetcount && otherset.empty(); ++s) {
        const colourtable mine(pplsets[s].name, -1, 0);
        bool alone = true;
        for (int t = 0; t < pplsetcount && alone; ++t)
            alone = s == t || std::memcmp(colourtable(pplsets[t].name, -1, 0).c, mine.c, sizeof mine.c) != 0;
        if (alone && !pal::samename(pplsets[s].name, "Shell"))
            otherset = pplsets[s].name;
    }
    ASSERT_FALSE(otherset.empty());

    const glowfile picture = makefile(
        0, -1, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x * 37 + y * 11) % 256); });
    const auto asis = [](const std::uint8_t* c) { return std::array<std::uint8_t, 4>{c[0], c[1], c[2], c[3]}; };
    const auto cube = [](const std::uint8_t* c) {
        auto level = [](std::uint8_t v) { return static_cast<std::uint8_t>((v + 25) / 51 * 51); };
        return std::array<std::uint8_t, 4>{level(c[0]), level(c[1]), level(c[2]), 255};
    };
    struct causecase {
        const char* label;
        const char* madewith;  // the set the PNG shows
        bool forced;           // made with the force switch
        std::function<std::array<std::uint8_t, 4>(const std::uint8_t*)> look;
        std::uint32_t strays;  // pixels painted in a colour of no palette
        std::string said;      // the end of the line
    };
    const std::string whole = "; all " + std::to_string(W * H) + " pixels are in the palette of ";
    const causecase cases[] = {
        {"another set", otherset.c_str(), false, asis, 0, whole + "--set " + otherset + " ("},
        {"the force switch forgotten", "Shell", true, asis, 0, whole + "--force-transparent ("},
        {"re-quantised to a cube", "Shell", false, cube, 0,
         "colours outside the palette lie on a 6x6x6 colour cube): save it in full colour (RGB or RGBA), not with "
         "--nearest, which would change pixels nobody painted\n"},
        {"a few strays", "Shell", false, asis, 2, " (--nearest or --dither maps such colours)\n"},
    };
    for (const causecase& c : cases) {
        SCOPED_TRACE(c.label);
        const colourtable colours(c.madewith, -1, c.forced ? BMA_TRANSPARENT : 0);
        savedpng png;
        png.pixels = shown(picture, colours, c.look);
        for (std::uint32_t i = 0; i < c.strays; ++i) {
            const std::uint8_t stray[4] = {1, 2, static_cast<std::uint8_t>(3 + i), 255};
            std::copy(stray, stray + 4, png.pixels.begin() + (i * 5 + 1) * 4);
        }
        tempdir root;
        root.write("art/picture.bmp", picture.bytes());
        root.write("art/picture.png", png.encode());
        const filestate before = stateof(root.path() / "art/picture.bmp");
        runresult r = pngback({"art"}, root);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("pngback: art" + sep() + "picture.png: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("--nearest or --dither") != std::string::npos, c.strays > 0) << r.err;
        EXPECT_EQ(stateof(root.path() / "art/picture.bmp"), before);
    }
}
