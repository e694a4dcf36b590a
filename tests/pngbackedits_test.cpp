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
#include <optional>
#include <string>
#include <vector>

#include "colortables.h"
#include "e2e.h"
#include "palette.h"
#include "pngread.h"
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
    std::optional<std::array<std::uint8_t, 3>> key;  // rgb: a tRNS colour key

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
        if (type == rgb && key) {
            png_color_16 colour{};
            colour.red = (*key)[0];
            colour.green = (*key)[1];
            colour.blue = (*key)[2];
            png_set_tRNS(png, info, nullptr, 0, &colour);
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

namespace {

// The same bitmap in two files: the lines of a run over both.
std::string twoshown(const std::string& a, const std::string& b) { return a + "\n" + b; }

// The RGBA picture of a bitmap as an editor saves its transparent pixels:
// behind alpha 0, the colour behind.
std::vector<std::uint8_t> savedbehind(const glowfile& file, const colourtable& colours,
                                      std::array<std::uint8_t, 3> behind)
{
    return shown(file, colours, [&](const std::uint8_t* c) {
        return c[3] == 0 ? std::array<std::uint8_t, 4>{behind[0], behind[1], behind[2], 0}
                         : std::array<std::uint8_t, 4>{c[0], c[1], c[2], c[3]};
    });
}

}  // namespace

// What the artist did not touch comes back untouched: transparent pixels
// saved black, white or as one transparent entry keep their indices, under
// the fallback palette that shows nothing as under a set that has the
// bitmap's palette.  Only an indexed save that keeps the converter's
// transparent entries can move a pixel to another transparent index.  The
// line of a file drawn with the fallback says so, and names the sets that
// hold its palette.
TEST(pngbackedits, untouchedtransparencycomesbackunchanged)
{
    // The first three sets that hold it, the rest counted.
    std::string holders;
    int held = 0;
    for (const pplset& set : pplsets)
        if (pal::held(set, 1976) && held++ < 3)
            holders += (holders.empty() ? "" : ", ") + std::string("--set ") + set.name;
    ASSERT_GT(held, 4);
    holders += " and " + std::to_string(held - 3) + " other sets";
    ASSERT_FALSE(pal::findpal(1976, "Shell").exact);
    const std::string fallback =
        "; palette 1976 is not in Shell: drawn with its fallback palette -1, which shows nothing (palette 1976 is in " +
        holders + ")";

    struct savecase {
        const char* label;
        const char* setName;
        std::function<std::string(const glowfile&, const colourtable&)> save;
        bool repaint;  // two pixels moved to another transparent index
    };
    auto behind = [](std::array<std::uint8_t, 3> colour) {
        return [colour](const glowfile& file, const colourtable& colours) {
            savedpng png;
            png.pixels = savedbehind(file, colours, colour);
            return png.encode();
        };
    };
    auto oneentry = [](const glowfile& file, const colourtable& colours) {
        return indexedof(savedbehind(file, colours, {0, 0, 0})).encode();
    };
    auto converters = [](const glowfile& file, const colourtable& colours) {
        return indexedof(shown(file, colours, [](const std::uint8_t* c) {
                   return std::array<std::uint8_t, 4>{c[0], c[1], c[2], c[3]};
               })).encode();
    };
    const savecase cases[] = {
        {"fallback, RGBA saved black", "Shell", behind({0, 0, 0}), false},
        {"fallback, RGBA saved white", "Shell", behind({255, 255, 255}), false},
        {"fallback, indexed, one transparent entry", "Shell", oneentry, false},
        {"fallback, indexed, the converter's entries", "Shell", converters, false},
        {"fallback, indexed, the converter's entries, repainted", "Shell", converters, true},
        {"fallback, RGBA, repainted in another transparent colour", "Shell", behind({0, 0, 0}), true},
        {"its own palette, RGBA saved black", "lushday", behind({0, 0, 0}), false},
    };
    for (const savecase& c : cases) {
        SCOPED_TRACE(c.label);
        const colourtable colours(c.setName, 1976, BMA_TRANSLUCENT);
        const bool isfallback = pal::samename(c.setName, "Shell");
        const glowfile original = makefile(BMA_TRANSLUCENT, 1976, [](std::uint32_t x, std::uint32_t y) {
            return static_cast<std::uint8_t>((x * 3 + y * 5) % 7 == 0 ? 0 : 1 + (x + y) % 5);
        });
        // The indices of alpha 0 the picture uses, in two colours at least.
        std::vector<std::uint8_t> clear;
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::uint8_t i = original.at(x, y);
                if (colours.c[i][3] == 0 && std::none_of(clear.begin(), clear.end(), [&](std::uint8_t j) {
                        return colours.samergb(i, j);
                    }))
                    clear.push_back(i);
            }
        glowfile edited = original;
        if (c.repaint) {
            ASSERT_GE(clear.size(), 2u);
            for (std::uint32_t x : {2u, 9u})
                edited.at(x, 4) = original.at(x, 4) == clear[0] ? clear[1] : clear[0];
        }
        // An RGBA save cannot carry the repaint: it shows nothing.
        const bool taken = c.repaint && c.save.target_type() == typeid(converters);
        tempdir root;
        root.write("art/glow.bmp", original.bytes());
        root.write("art/glow.png", c.save(edited, colours));
        const filestate before = stateof(root.path() / "art/glow.bmp");

        runresult r = pngback({"--set", c.setName, "art"}, root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string note = isfallback ? fallback : "";
        const std::string shownpath = "art" + sep() + "glow.bmp";
        if (taken) {
            EXPECT_EQ(r.out, shownpath + ": 1 of 1 bitmap changed, 2 pixels" + note +
                                 "\n1 file written, 0 unchanged, 0 failed\n");
            EXPECT_TRUE(readbytes(root.path() / "art/glow.bmp") == edited.bytes());
        } else {
            EXPECT_EQ(r.out, shownpath + ": unchanged" + note + "\n0 files written, 1 unchanged, 0 failed\n");
            EXPECT_EQ(stateof(root.path() / "art/glow.bmp"), before);
        }
    }
}

// A picture made with --force-transparent, its mark left as it was and a
// block beside it repainted in palette colours, more pixels than the mark:
// without the switch the mark's pixels read as erased where the palette has
// no transparent colour.  The refusal says so and names the switch, never
// --nearest, which refuses them too; with the switch the block comes back
// alone.  Over a run, one line names the setting that maps every refused
// file.
TEST(pngbackedits, aforgottenswitchafteraneditisnamed)
{
    const colourtable forced("Shell", -1, BMA_TRANSPARENT);
    const auto opaque = forced.unique([](std::uint8_t a) { return a == 255; });
    ASSERT_GE(opaque.size(), 4u);
    const glowfile original = makefile(0, -1, [&](std::uint32_t x, std::uint32_t y) {
        return x < 2 && y < 3 ? std::uint8_t{0} : opaque[(x + y) % 2];
    });
    glowfile edited = original;
    std::uint32_t block = 0;
    for (std::uint32_t y = 1; y < 6; ++y)
        for (std::uint32_t x = 4; x < 9; ++x) {
            edited.at(x, y) = opaque[2 + (x % 2)];
            block += edited.at(x, y) != original.at(x, y);
        }
    ASSERT_GT(block, 6u);
    savedpng png;
    png.pixels = savedbehind(edited, forced, {0, 0, 0});

    tempdir root;
    for (const char* name : {"a", "b"}) {
        root.write(std::string("art/") + name + ".bmp", original.bytes());
        root.write(std::string("art/") + name + ".png", png.encode());
    }
    const filestate before = stateof(root.path() / "art/a.bmp");
    const std::string refusal = ": 6 erased pixels: palette -1 of Shell has no transparent colour; every pixel left "
                                "as it was maps exactly under --force-transparent (give the settings the PNG was made "
                                "with)\n";
    for (const char* mode : {"--dry-run", "--nearest", "--dither"}) {
        SCOPED_TRACE(mode);
        runresult r = pngback({mode, "art"}, root);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, twoshown("art" + sep() + "a.bmp: not written", "art" + sep() + "b.bmp: not written") +
                             "\n0 files " + (std::string(mode) == "--dry-run" ? "would be " : "") +
                             "written, 0 unchanged, 2 failed\n");
        EXPECT_EQ(r.err, "pngback: art" + sep() + "a.png" + refusal + "pngback: art" + sep() + "b.png" + refusal +
                             "pngback: every refused file maps under --force-transparent: give the settings the "
                             "PNGs were made with\n");
        EXPECT_EQ(stateof(root.path() / "art/a.bmp"), before);
    }
    runresult r = pngback({"--force-transparent", "art/a.bmp"}, root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "art" + sep() + "a.bmp: 1 of 1 bitmap changed, " + std::to_string(block) +
                         " pixels\n1 file written, 0 unchanged, 0 failed\n");
    EXPECT_TRUE(readbytes(root.path() / "art/a.bmp") == edited.bytes());
}

// An RGB save whose transparent colour key is the colour of untouched
// opaque pixels: those keep their index, in every mode, and the line counts
// them; the erased pixels take the transparent colour, or refuse the file
// where the palette has none.
TEST(pngbackedits, acolourkeycannottellerasedfromuntouched)
{
    const colourtable colours("Shell", -1, BMA_TRANSPARENT);
    const auto opaque = colours.unique([](std::uint8_t a) { return a == 255; });
    ASSERT_GE(opaque.size(), 2u);
    const std::uint8_t sky = opaque[0];
    const glowfile original =
        makefile(BMA_TRANSPARENT, -1, [&](std::uint32_t, std::uint32_t y) { return y < 3 ? sky : opaque[1]; });
    glowfile erased = original;
    for (std::uint32_t x = 0; x < 4; ++x)
        erased.at(x, 5) = 0;
    savedpng png;
    png.type = savedpng::rgb;
    png.key = std::array<std::uint8_t, 3>{colours.c[sky][0], colours.c[sky][1], colours.c[sky][2]};
    png.pixels = shown(erased, colours, [&](const std::uint8_t* c) {
        return c[3] == 0 ? std::array<std::uint8_t, 4>{(*png.key)[0], (*png.key)[1], (*png.key)[2], 255}
                         : std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
    });
    const std::array<std::uint8_t, 4> skyrgba{colours.c[sky][0], colours.c[sky][1], colours.c[sky][2], 255};
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", skyrgba[0], skyrgba[1], skyrgba[2]);
    const std::string kept = "; " + std::to_string(3 * W) + " pixels of " + hex +
                             ", the PNG's transparent colour key, kept as drawn (the key cannot tell them from erased "
                             "ones: erasing needs a save with an alpha channel)";

    for (const char* mode : {"--nearest", "--dither", "-n"}) {
        SCOPED_TRACE(mode);
        tempdir root;
        root.write("art/sky.bmp", original.bytes());
        root.write("art/sky.png", png.encode());
        runresult r = pngback({mode, "art"}, root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "art" + sep() + "sky.bmp: 1 of 1 bitmap " +
                             (std::string(mode) == "-n" ? "would change" : "changed") + ", 4 pixels" + kept + "\n1 file " +
                             (std::string(mode) == "-n" ? "would be written" : "written") + ", 0 unchanged, 0 failed\n");
        if (std::string(mode) != "-n") {
            EXPECT_TRUE(readbytes(root.path() / "art/sky.bmp") == erased.bytes());
        }
    }

    // Where no index is transparent, the erased pixels refuse the file,
    // --nearest or not.
    const glowfile solid =
        makefile(0, -1, [&](std::uint32_t x, std::uint32_t y) { return original.at(x, y); });
    tempdir root;
    root.write("art/sky.bmp", solid.bytes());
    root.write("art/sky.png", png.encode());
    const filestate before = stateof(root.path() / "art/sky.bmp");
    runresult r = pngback({"--nearest", "art"}, root);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("pngback: art" + sep() + "sky.png: 4 erased pixels: palette -1 of Shell has no transparent "
                          "colour", 0), 0u) << r.err;
    EXPECT_EQ(stateof(root.path() / "art/sky.bmp"), before);
}

// A glyph flattened onto a background in no colour of the palette: the
// refusal says that --accept-flattened cannot take it, and with it the
// refusal names what works instead; --accept-flattened --nearest paints it.
TEST(pngbackedits, aflattenedbackgroundoutsidethepalette)
{
    const colourtable colours("Shell", -1, BMA_TRANSPARENT);
    const auto opaque = colours.unique([](std::uint8_t a) { return a == 255; });
    const std::uint8_t ink = opaque[0];
    const std::array<std::uint8_t, 3> paper{1, 2, 3};
    for (int i = 0; i < 256; ++i)
        ASSERT_FALSE(colours.c[i][0] == 1 && colours.c[i][1] == 2 && colours.c[i][2] == 3);
    const glowfile glyph = makefile(BMA_TRANSPARENT, -1, [&](std::uint32_t x, std::uint32_t y) {
        return x == 6 || y == 3 ? ink : std::uint8_t{0};
    });
    savedpng png;
    png.type = savedpng::rgb;
    png.pixels = shown(glyph, colours, [&](const std::uint8_t* c) {
        return c[3] == 0 ? std::array<std::uint8_t, 4>{paper[0], paper[1], paper[2], 255}
                         : std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255};
    });
    std::uint32_t ground = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x)
            ground += glyph.at(x, y) == 0;
    tempdir root;
    root.write("art/glyph.bmp", glyph.bytes());
    root.write("art/glyph.png", png.encode());
    const filestate before = stateof(root.path() / "art/glyph.bmp");
    const std::string problem = "pngback: art" + sep() + "glyph.png: " + std::to_string(ground);

    runresult plain = pngback({"art"}, root);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, problem + " pixels transparent or translucent in their bitmap are opaque in other colours: "
                                   "the picture lost its transparency (saved without alpha, or flattened); save it "
                                   "with transparency (RGBA, or indexed with its transparent colours); " +
                             std::to_string(ground) +
                             " of them are in colours outside the palette (#010203), which --accept-flattened "
                             "cannot take: give --accept-flattened --nearest for a background meant to be painted\n");
    runresult accepted = pngback({"--accept-flattened", "art"}, root);
    EXPECT_EQ(accepted.status, 1);
    EXPECT_EQ(accepted.err, problem + " pixels transparent or translucent in their bitmap are opaque in colours "
                                      "outside the palette, the first #010203: --accept-flattened takes a background "
                                      "only in the palette's colours; export the picture with alpha (RGBA, or indexed "
                                      "with its transparent colours), or give --accept-flattened --nearest for a "
                                      "background meant to be painted\n");
    EXPECT_EQ(accepted.err.find("re-quantised"), std::string::npos);
    EXPECT_EQ(stateof(root.path() / "art/glyph.bmp"), before);
    runresult painted = pngback({"--accept-flattened", "--nearest", "art"}, root);
    EXPECT_EQ(painted.status, 0) << painted.err;
}

// --changes shows an erased pixel in a checkerboard of light grey and
// white, apart from one painted in the darkest opaque colour.
TEST(pngbackedits, changesshowerasingaserasing)
{
    const colourtable colours("Shell", -1, BMA_TRANSPARENT);
    const auto opaque = colours.unique([](std::uint8_t a) { return a == 255; });
    std::uint8_t dark = opaque[0];
    for (std::uint8_t i : opaque)
        if (colours.c[i][0] + colours.c[i][1] + colours.c[i][2] < colours.c[dark][0] + colours.c[dark][1] + colours.c[dark][2])
            dark = i;
    const std::uint8_t ground = dark == opaque[0] ? opaque[1] : opaque[0];
    const glowfile original = makefile(BMA_TRANSPARENT, -1, [&](std::uint32_t, std::uint32_t) { return ground; });
    glowfile edited = original;
    edited.at(1, 1) = 0;
    edited.at(2, 1) = 0;
    edited.at(4, 1) = dark;
    savedpng png;
    png.pixels = savedbehind(edited, colours, {0, 0, 0});
    tempdir root;
    root.write("art/pic.bmp", original.bytes());
    root.write("art/pic.png", png.encode());
    runresult r = pngback({"--changes", "chg", "art"}, root);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readbytes(root.path() / "chg/art/pic.png");
    pngio::rgbaimage drawn;
    ASSERT_TRUE(pngio::decode(bytes.data(), bytes.size(), {}, drawn));
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = drawn.pixel(x, y);
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 1), (std::array<std::uint8_t, 4>{192, 192, 192, 255}));
    EXPECT_EQ(at(2, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(4, 1), (std::array<std::uint8_t, 4>{colours.c[dark][0], colours.c[dark][1], colours.c[dark][2], 255}));
}
