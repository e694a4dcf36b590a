// The colours of a bitmap's indices as its PNG shows them, and the mapping of
// an edited picture's pixels back onto those indices.
#include "colourmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "colortables.h"
#include "memimage.h"
#include "palette.h"
#include "pngencode.h"
#include "pngread.h"
#include "settings.h"

namespace {

using back::mapmode;
using back::mapoutcome;
using back::mappicture;
using back::mapstats;

struct rgba {
    std::uint8_t r, g, b, a;
};

using rgbarows = std::vector<std::vector<rgba>>;

pngio::rgbaimage makepicture(const rgbarows& rows, bool hasalpha)
{
    pngio::rgbaimage picture;
    picture.height = static_cast<std::uint32_t>(rows.size());
    picture.width = rows.empty() ? 0 : static_cast<std::uint32_t>(rows[0].size());
    picture.hasalpha = hasalpha;
    // An indexed file whose tRNS has translucent entries: every alpha counts.
    picture.colortype = 3;
    picture.trnstranslucent = hasalpha;
    picture.rgba.reset(new std::uint8_t[std::size_t{picture.width} * picture.height * 4 + 1]);
    std::uint8_t* at = picture.rgba.get();
    for (const auto& row : rows)
        for (const rgba& p : row) {
            *at++ = p.r;
            *at++ = p.g;
            *at++ = p.b;
            *at++ = p.a;
        }
    return picture;
}

// The bitmap's bytes, padding included, as the caller hands them in.
std::vector<std::uint8_t> ownbytes(const bitmap& image)
{
    const std::uint8_t* p = image.pixels.get();
    return {p, p + std::size_t{image.stride} * image.height};
}

// The mapping's result: the bitmap's bytes as mapped, and what was said.
struct mapped {
    mapoutcome outcome;
    mapstats stats;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> row(const bitmap& image, std::uint32_t y) const
    {
        auto first = bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * image.stride);
        return {first, first + image.width};
    }
};

mapped runmap(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture, mapmode mode)
{
    mapped result;
    result.bytes = ownbytes(image);
    result.outcome = mappicture(colours, image, picture, mode, result.bytes.data(), result.stats);
    return result;
}

// The colours of the mapping tests: grey i at index i, opaque, but for
//   10, 20       (200, 0, 0) twice
//   30, 31       (0, 200, 0) at alpha 128 and at 255
//   40, 41       two colours at alpha 0
struct testcolours {
    std::uint8_t c[256][4];
    testcolours()
    {
        for (int i = 0; i < 256; ++i)
            set(i, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 255});
        set(10, {200, 0, 0, 255});
        set(20, {200, 0, 0, 255});
        set(30, {0, 200, 0, 128});
        set(31, {0, 200, 0, 255});
        set(40, {50, 60, 70, 0});
        set(41, {80, 90, 100, 0});
    }
    void set(int i, rgba v)
    {
        c[i][0] = v.r;
        c[i][1] = v.g;
        c[i][2] = v.b;
        c[i][3] = v.a;
    }
};

struct pixelcase {
    const char* name;
    rgba pixel;
    bool hasalpha;
    std::uint8_t current;
    mapmode mode;
    std::uint8_t expected;
    bool outside;  // counted as no index's colour
};

const pixelcase pixelcases[] = {
    {"a repeated colour keeps its index", {200, 0, 0, 255}, true, 20, mapmode::exact, 20, false},
    {"a repeated colour keeps the lower one too", {200, 0, 0, 255}, true, 10, mapmode::exact, 10, false},
    {"an exact colour takes its lowest index", {200, 0, 0, 255}, true, 5, mapmode::exact, 10, false},
    {"an unchanged grey", {77, 77, 77, 255}, true, 77, mapmode::exact, 77, false},
    {"without alpha a translucent index keeps its pixel", {0, 200, 0, 255}, false, 30, mapmode::exact, 30, false},
    {"without alpha the lowest index of the RGB", {0, 200, 0, 255}, false, 5, mapmode::exact, 30, false},
    {"with alpha, alpha tells two indices apart", {0, 200, 0, 255}, true, 30, mapmode::exact, 31, false},
    {"with alpha, the translucent one", {0, 200, 0, 128}, true, 31, mapmode::exact, 30, false},
    {"alpha 0 keeps a current index of alpha 0", {0, 0, 0, 0}, true, 41, mapmode::exact, 41, false},
    {"alpha 0 takes the lowest index of alpha 0", {0, 0, 0, 0}, true, 5, mapmode::exact, 40, false},
    {"alpha 0 of an exact colour takes that index", {80, 90, 100, 0}, true, 5, mapmode::exact, 41, false},
    {"exact mode leaves an outside pixel's byte", {7, 7, 8, 255}, true, 99, mapmode::exact, 99, true},
    {"a translucent pixel is outside an opaque colour", {77, 77, 77, 200}, true, 77, mapmode::exact, 77, true},
    {"nearest grey", {7, 7, 8, 255}, true, 99, mapmode::nearest, 7, true},
    {"nearest ties to the lowest index", {201, 0, 0, 255}, true, 20, mapmode::nearest, 10, true},
    {"an opaque pixel avoids an index of alpha 0", {50, 60, 71, 255}, true, 40, mapmode::nearest, 60, true},
    {"a translucent pixel finds the translucent index", {0, 200, 0, 120}, true, 31, mapmode::nearest, 30, true},
    {"a nearly clear pixel's colour hardly counts", {255, 255, 255, 1}, true, 0, mapmode::nearest, 40, true},
    {"without alpha nearest ignores the index's alpha", {0, 201, 0, 255}, false, 0, mapmode::nearest, 30, true},
    {"a lone dithered pixel is its nearest", {7, 7, 8, 255}, true, 99, mapmode::dither, 7, true},
};

TEST(mappicture, eachrule)
{
    const testcolours colours;
    for (const pixelcase& c : pixelcases) {
        SCOPED_TRACE(c.name);
        const bitmap image = memimage(1, {{c.current}}, 0, -1, 0xEE);
        const mapped result = runmap(colours.c, image, makepicture({{c.pixel}}, c.hasalpha), c.mode);
        EXPECT_EQ(result.bytes[0], c.expected);
        EXPECT_EQ(result.stats.changed, c.expected != c.current ? 1u : 0u);
        EXPECT_EQ(result.stats.outside, c.outside ? 1u : 0u);
        const bool refused = c.mode == mapmode::exact && c.outside;
        EXPECT_EQ(result.outcome, refused ? mapoutcome::outside : mapoutcome::mapped);

        // Asked for, the pixel's mark; the bytes and counts are the same.
        std::vector<std::uint8_t> bytes = ownbytes(image);
        std::uint8_t mark = back::kept;
        mapstats stats;
        const pngio::rgbaimage picture = makepicture({{c.pixel}}, c.hasalpha);
        back::rowmapper rows(colours.c, image, back::alphakindof(picture), c.mode, bytes.data(), stats, &mark);
        ASSERT_TRUE(rows.maprow(0, picture.rgba.get()));
        EXPECT_EQ(bytes, result.bytes);
        EXPECT_EQ(stats.changed, result.stats.changed);
        EXPECT_EQ(mark, c.outside                 ? back::approximated
                        : c.expected != c.current ? back::changed
                                                  : back::kept);

        // The same pixel as an index into the picture's table.
        std::uint8_t table[256][4] = {};
        std::memcpy(table[0x42], &c.pixel, 4);
        const std::uint8_t index = 0x42;
        bytes = ownbytes(image);
        mark = back::kept;
        back::rowmapper indexed(colours.c, image, back::alphakindof(picture), c.mode, bytes.data(), stats, &mark);
        ASSERT_TRUE(indexed.maprowindexed(0, &index, table));
        EXPECT_EQ(bytes, result.bytes);
        EXPECT_EQ(stats.changed, result.stats.changed);
        EXPECT_EQ(stats.outside, result.stats.outside);
        EXPECT_EQ(mark == back::approximated, c.outside);
    }
}

// An indexed picture's rows mapped as indices into its table give what
// the same rows as RGBA give, pixel for pixel, in every mode: repeated
// entries over the same index (taken again without a look) among pixels
// that are kept, changed, outside, erased and translucent.
TEST(mappicture, indexedrowsmapastheirrgba)
{
    const testcolours colours;
    std::uint8_t table[256][4] = {};
    const rgba entries[] = {{200, 0, 0, 255}, {77, 77, 77, 255}, {7, 7, 8, 255},  {0, 0, 0, 0},
                            {0, 200, 0, 128}, {0, 200, 0, 255},  {9, 9, 9, 255}, {250, 1, 1, 200}};
    for (std::size_t i = 0; i < std::size(entries); ++i)
        std::memcpy(table[i], &entries[i], 4);
    const rowlist own = {{5, 5, 77, 99, 41, 30, 9, 5, 5, 10}, {5, 99, 99, 5, 41, 31, 9, 9, 5, 20}};
    const std::vector<std::vector<std::uint8_t>> indices = {{0, 0, 1, 2, 3, 4, 6, 7, 0, 0},
                                                            {0, 2, 2, 0, 3, 5, 6, 6, 7, 0}};
    rgbarows rows;
    for (const auto& line : indices) {
        rows.emplace_back();
        for (std::uint8_t i : line)
            rows.back().push_back(entries[i]);
    }
    for (const mapmode mode : {mapmode::exact, mapmode::nearest, mapmode::dither}) {
        for (const bool hasalpha : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", alpha " << hasalpha);
            const bitmap image = memimage(10, own, 0, -1, 0xEE);
            const pngio::rgbaimage picture = makepicture(rows, hasalpha);
            const back::alphakind kind = back::alphakindof(picture);
            std::vector<std::uint8_t> asrgba = ownbytes(image), asindices = ownbytes(image);
            std::vector<std::uint8_t> rgbamarks(20, back::kept), indexmarks(20, back::kept);
            mapstats rgbastats, indexstats;
            back::rowmapper byrgba(colours.c, image, kind, mode, asrgba.data(), rgbastats, rgbamarks.data());
            back::rowmapper byindex(colours.c, image, kind, mode, asindices.data(), indexstats, indexmarks.data());
            for (std::uint32_t y = 0; y < 2; ++y) {
                ASSERT_TRUE(byrgba.maprow(y, picture.rgba.get() + std::size_t{y} * 40));
                ASSERT_TRUE(byindex.maprowindexed(y, indices[y].data(), table));
            }
            EXPECT_EQ(asindices, asrgba);
            EXPECT_EQ(indexmarks, rgbamarks);
            EXPECT_EQ(indexstats.changed, rgbastats.changed);
            EXPECT_EQ(indexstats.outside, rgbastats.outside);
            EXPECT_EQ(indexstats.flattened, rgbastats.flattened);
            EXPECT_EQ(indexstats.firstx, rgbastats.firstx);
            EXPECT_EQ(byindex.outcome(), byrgba.outcome());
        }
    }
}

// How a picture's file carries alpha, as the decoder describes it.
struct fileform {
    const char* name;
    int colortype;  // PNG_COLOR_TYPE_*
    bool trnstranslucent;
};

const fileform indexedonoff{"indexed, tRNS of 0 and 255", 3, false};
const fileform indexedtranslucent{"indexed, translucent tRNS", 3, true};
const fileform trnscolour{"RGB with a tRNS colour", 2, false};
const fileform alphachannel{"RGBA", 6, false};

pngio::rgbaimage makepicture(const rgbarows& rows, const fileform& form)
{
    pngio::rgbaimage picture = makepicture(rows, true);
    picture.colortype = form.colortype;
    picture.trnstranslucent = form.trnstranslucent;
    return picture;
}

// Index 50 is translucent below 128, index 30 at 128: an editor that keeps
// only on/off alpha rounds the first to its transparent colour and the
// second to opaque, or shows both opaque in their own colours.
struct onoffcase {
    const char* name;
    rgba pixel;
    const fileform& form;
    std::uint8_t current;
    std::uint8_t expected;
    bool outside;
};

const onoffcase onoffcases[] = {
    {"below 128 rounded to a transparent colour", {194, 132, 85, 0}, indexedonoff, 50, 50, false},
    {"below 128 shown opaque in its own colour", {10, 20, 30, 255}, indexedonoff, 50, 50, false},
    {"128 shown opaque in its own colour", {0, 200, 0, 255}, indexedonoff, 30, 30, false},
    {"128 at alpha 0 in its own colour", {0, 200, 0, 0}, indexedonoff, 30, 30, false},
    {"128 at alpha 0 in another colour is erased", {1, 2, 3, 0}, indexedonoff, 30, 40, false},
    {"painted in a palette colour", {77, 77, 77, 255}, indexedonoff, 50, 77, false},
    {"opaque in another colour is outside", {10, 20, 31, 255}, indexedonoff, 50, 50, true},
    {"painted opaque in a translucent index's colour", {10, 20, 30, 255}, indexedonoff, 77, 50, false},
    {"an opaque index of that colour comes first", {0, 200, 0, 255}, indexedonoff, 77, 31, false},
    {"a translucent tRNS shows that colour opaque", {10, 20, 30, 255}, indexedtranslucent, 77, 77, true},
    {"a tRNS colour is on/off too", {0, 200, 0, 255}, trnscolour, 30, 30, false},
    {"an alpha channel holding only 0 and 255", {0, 200, 0, 255}, alphachannel, 30, 30, false},
    {"a translucent tRNS could show it", {0, 200, 0, 255}, indexedtranslucent, 30, 31, false},
    {"a translucent tRNS at alpha 0", {194, 132, 85, 0}, indexedtranslucent, 50, 40, false},
    {"an index of alpha 0 among shown ones, opaque in its own colour", {50, 60, 70, 255}, indexedonoff, 40, 40, true},
};

TEST(mappicture, onoffalphakeepstranslucentindices)
{
    testcolours colours;
    colours.set(50, {10, 20, 30, 64});
    for (const onoffcase& c : onoffcases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.form.name);
        const bitmap image = memimage(1, {{c.current}}, 0, -1, 0xEE);
        const mapped result = runmap(colours.c, image, makepicture({{c.pixel}}, c.form), mapmode::exact);
        EXPECT_EQ(result.bytes[0], c.expected);
        EXPECT_EQ(result.stats.outside, c.outside ? 1u : 0u);
        EXPECT_EQ(result.stats.changed, c.expected != c.current ? 1u : 0u);
    }
}

// An alpha channel is on/off only when no row has translucency: one
// translucent pixel in the last row decides how the first row was mapped,
// in every mode.
TEST(mappicture, analphachannelisdecidedbyallitsrows)
{
    const testcolours colours;
    const bitmap image = memimage(2, {{30, 77}, {77, 30}}, 0, -1, 0xEE);
    const rgba opaquegreen{0, 200, 0, 255}, grey{77, 77, 77, 255};
    for (mapmode mode : {mapmode::exact, mapmode::nearest, mapmode::dither}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const rgba lasts[] = {{0, 200, 0, 128}, {0, 200, 0, 0}};
        for (const rgba& last : lasts) {
            const mapped result =
                runmap(colours.c, image, makepicture({{opaquegreen, grey}, {grey, last}}, alphachannel), mode);
            const bool translucent = last.a == 128;
            EXPECT_EQ(result.outcome, mapoutcome::mapped);
            const std::uint8_t first = translucent ? 31 : 30;
            EXPECT_EQ(result.row(image, 0), (std::vector<std::uint8_t>{first, 77}));
            EXPECT_EQ(result.row(image, 1), (std::vector<std::uint8_t>{77, 30}));
            EXPECT_EQ(result.stats.changed, translucent ? 1u : 0u);
        }
    }
}

// A transparent pixel over an index of alpha 0 keeps it, whatever colour
// the editor stored behind it; only an indexed picture whose table keeps
// two or more of the converter's transparent colours can name another one.
// An erased pixel (over an opaque index) takes the lowest of alpha 0.
TEST(mappicture, alphazeroisalphazero)
{
    const testcolours colours;
    using entries = std::vector<rgba>;
    const rgba black{0, 0, 0, 0}, white{255, 255, 255, 0}, other{50, 60, 70, 0};
    const entries onetransparent = {black, {77, 77, 77, 255}};
    const entries converters = {{50, 60, 70, 0}, {80, 90, 100, 0}, {77, 77, 77, 255}};
    const entries notconverters = {black, other};
    struct clearcase {
        const char* name;
        const entries* table;  // null: RGBA
        rgba pixel;
        std::uint8_t current;
        std::uint8_t expected;
    };
    const clearcase cases[] = {
        {"RGBA, saved black", nullptr, black, 41, 41},
        {"RGBA, saved white", nullptr, white, 41, 41},
        {"RGBA, another transparent index's colour", nullptr, other, 41, 41},
        {"indexed, one transparent entry", &onetransparent, black, 41, 41},
        {"indexed, the converter's entries, unchanged", &converters, {80, 90, 100, 0}, 41, 41},
        {"indexed, the converter's entries, repainted", &converters, other, 41, 40},
        {"indexed, entries of its own", &notconverters, other, 41, 41},
        {"RGBA, erased", nullptr, white, 77, 40},
    };
    for (const clearcase& c : cases) {
        SCOPED_TRACE(c.name);
        const bitmap image = memimage(1, {{c.current}}, 0, -1, 0xEE);
        pngio::rgbaimage picture = makepicture({{c.pixel}}, c.table ? indexedonoff : alphachannel);
        for (std::size_t i = 0; c.table && i < c.table->size(); ++i) {
            const rgba& e = (*c.table)[i];
            const std::uint8_t entry[4] = {e.r, e.g, e.b, e.a};
            std::copy(entry, entry + 4, picture.table[i]);
            picture.plteentries = static_cast<int>(i + 1);
        }
        for (mapmode mode : {mapmode::exact, mapmode::nearest}) {
            const mapped result = runmap(colours.c, image, picture, mode);
            EXPECT_EQ(result.outcome, mapoutcome::mapped);
            EXPECT_EQ(result.bytes[0], c.expected);
            EXPECT_EQ(result.stats.changed, c.expected != c.current ? 1u : 0u);
        }
    }
}

// Nearest and dither map colour, never transparency: an erased pixel where
// no index is transparent, or an opaque one where every index is, is left
// as it was and refuses the mapping in every mode.  A colour key names
// every pixel of its colour transparent: those over an index opaque in
// exactly that colour stay, counted.
TEST(mappicture, nothingmapsacrossthetransparentline)
{
    const testcolours withclear;
    testcolours opaqueonly;
    opaqueonly.set(40, {50, 60, 70, 255});
    opaqueonly.set(41, {80, 90, 100, 255});
    testcolours clearonly;
    for (auto& c : clearonly.c)
        c[3] = 0;
    const rgba keycolour{77, 77, 77, 0};
    // An on/off save of a palette that shows nothing keeps one transparent
    // colour and shows the other indices opaque in their own colours.
    const rgba own77{clearonly.c[77][0], clearonly.c[77][1], clearonly.c[77][2], 255};
    const rgba own40{clearonly.c[40][0], clearonly.c[40][1], clearonly.c[40][2], 255};
    struct crosscase {
        const char* name;
        const testcolours& colours;
        const fileform& form;
        rgba pixel;
        std::uint8_t current;
        std::uint8_t expected;
        std::uint64_t erased, painted, keyed;
    };
    const crosscase cases[] = {
        {"erased, a transparent index", withclear, alphachannel, {9, 9, 9, 0}, 77, 40, 0, 0, 0},
        {"erased, no transparent index", opaqueonly, alphachannel, {9, 9, 9, 0}, 77, 77, 1, 0, 0},
        {"painted, every index transparent", clearonly, alphachannel, {7, 7, 8, 255}, 77, 77, 0, 1, 0},
        {"every index transparent, opaque in its own colour, on/off", clearonly, indexedonoff, own77, 77, 77, 0, 0, 0},
        {"every index transparent, opaque in its own colour, a tRNS colour", clearonly, trnscolour, own77, 77, 77, 0,
         0, 0},
        {"every index transparent, opaque in its own colour, alpha 0 and 255", clearonly, alphachannel, own77, 77, 77,
         0, 0, 0},
        {"every index transparent, opaque in another index's colour", clearonly, indexedonoff, own40, 77, 77, 0, 1, 0},
        {"every index transparent, opaque in its own colour, translucent tRNS", clearonly, indexedtranslucent, own77, 77,
         77, 0, 1, 0},
        {"the key's colour over its opaque index", opaqueonly, trnscolour, keycolour, 77, 77, 0, 0, 1},
        {"the key's colour over another, a transparent index", withclear, trnscolour, keycolour, 78, 40, 0, 0, 0},
        {"the key's colour over another, none transparent", opaqueonly, trnscolour, keycolour, 78, 78, 1, 0, 0},
    };
    for (const crosscase& c : cases)
        for (mapmode mode : {mapmode::exact, mapmode::nearest, mapmode::dither}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
            const bitmap image = memimage(1, {{c.current}}, 0, -1, 0xEE);
            const mapped result = runmap(c.colours.c, image, makepicture({{c.pixel}}, c.form), mode);
            EXPECT_EQ(result.bytes[0], c.expected);
            EXPECT_EQ(result.stats.erasednoclear, c.erased);
            EXPECT_EQ(result.stats.paintednoshown, c.painted);
            EXPECT_EQ(result.stats.keyed, c.keyed);
            EXPECT_EQ(result.outcome, c.erased + c.painted > 0 ? mapoutcome::crossing : mapoutcome::mapped);
        }
    // An opaque pixel nearest to a transparent index's colour takes a
    // colour that shows, in either mode.
    const bitmap ramp = memimage(3, {{77, 77, 77}}, 0, -1, 0xEE);
    for (mapmode mode : {mapmode::nearest, mapmode::dither}) {
        const mapped result =
            runmap(withclear.c, ramp, makepicture({{{50, 60, 71, 255}, {80, 90, 99, 255}, {51, 60, 70, 255}}}, alphachannel),
                   mode);
        for (std::uint8_t index : result.row(ramp, 0))
            EXPECT_EQ(withclear.c[index][3], 255) << int(index);
    }
}

// A picture without alpha that shows a transparent or translucent index in
// another colour than its own red, green and blue: counted, and mapped as
// painted.
TEST(mappicture, countsthepixelsapicturewithoutalphaflattened)
{
    const testcolours colours;
    const bitmap image = memimage(4, {{30, 40, 41, 77}}, 0, -1, 0xEE);
    const rgba white{255, 255, 255, 255};
    const rgba row[] = {{0, 200, 0, 255}, white, {80, 90, 100, 255}, white};
    for (bool hasalpha : {false, true}) {
        const mapped result = runmap(colours.c, image, makepicture({{row[0], row[1], row[2], row[3]}}, hasalpha),
                                     mapmode::exact);
        EXPECT_EQ(result.stats.flattened, hasalpha ? 0u : 1u);
        const std::uint8_t first = hasalpha ? 31 : 30;
        EXPECT_EQ(result.row(image, 0), (std::vector<std::uint8_t>{first, 255, 41, 255}));
    }
}

// Width 5 pads each row to 8: the three bytes behind it must come back as
// they were, whatever the mode.
TEST(mappicture, countsoutsidepixelsandkeepsthepadding)
{
    const testcolours colours;
    const bitmap image = memimage(5, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, 0, -1, 0xEE);
    const rgba g1{1, 1, 1, 255}, g2{2, 2, 2, 255}, g9{9, 9, 9, 255};
    const rgba odd{9, 8, 7, 255}, odder{1, 2, 3, 255};
    const pngio::rgbaimage picture =
        makepicture({{g1, g2, g1, g2, g1}, {g9, g2, odd, g1, odder}, {odder, g2, g1, g2, g1}}, true);
    for (mapmode mode : {mapmode::exact, mapmode::nearest, mapmode::dither}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const mapped result = runmap(colours.c, image, picture, mode);
        EXPECT_EQ(result.stats.outside, 3u);
        EXPECT_EQ(result.stats.firstx, 2u);
        EXPECT_EQ(result.stats.firsty, 1u);
        EXPECT_EQ(std::memcmp(result.stats.firstrgba, "\x09\x08\x07\xFF", 4), 0);
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 5; x < 8; ++x)
                EXPECT_EQ(result.bytes[y * 8 + x], 0xEE) << x << "," << y;
        EXPECT_EQ(result.row(image, 0), (std::vector<std::uint8_t>{1, 2, 1, 2, 1}));
        if (mode == mapmode::exact) {
            EXPECT_EQ(result.outcome, mapoutcome::outside);
            EXPECT_EQ(result.row(image, 1), (std::vector<std::uint8_t>{9, 2, 3, 1, 5}));
            EXPECT_EQ(result.stats.changed, 8u);
        } else {
            EXPECT_EQ(result.outcome, mapoutcome::mapped);
        }
    }
}

// The distance the nearest colour is chosen by, written out plainly: how far
// two colours look apart laid over black and over white, whichever is
// further, as squares summed over red, green and blue.
std::uint64_t plaindistance(const std::uint8_t* p, const std::uint8_t* q, bool withalpha)
{
    const std::int64_t pa = withalpha ? p[3] : 255;
    const std::int64_t qa = withalpha ? q[3] : 255;
    std::uint64_t d = 0;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t overblack = p[k] * pa - q[k] * qa;
        const std::int64_t overwhite = overblack + 255 * (qa - pa);
        d += static_cast<std::uint64_t>(std::max(overblack * overblack, overwhite * overwhite));
    }
    return d;
}

// Every index looked at: the first of the nearest.
// An opaque colour never takes an index of alpha 0 while some index shows.
std::uint8_t nearestbylook(const std::uint8_t colours[256][4], const std::uint8_t* p, bool withalpha)
{
    const bool opaque = !withalpha || p[3] == 255;
    const bool anyshown = std::any_of(colours, colours + 256, [](const std::uint8_t* c) { return c[3] != 0; });
    int best = -1;
    std::uint64_t bestdistance = 0;
    for (int i = 0; i < 256; ++i) {
        if (opaque && anyshown && colours[i][3] == 0)
            continue;
        if (const std::uint64_t d = plaindistance(p, colours[i], withalpha); best < 0 || d < bestdistance) {
            best = i;
            bestdistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// The search may skip indices; it must still find what a look at every index
// finds, ties included, over colours spread through the whole cube, opaque
// and translucent, for palettes of every alpha structure.
TEST(mappicture, nearestisthenearestofall)
{
    const std::uint32_t flagsets[] = {0, BMA_TRANSPARENT, BMA_TRANSLUCENT};
    for (int setnumber : {0, 12, 16})
        for (std::uint32_t flags : flagsets)
            for (bool withalpha : {false, true}) {
                const pplset& set = pplsets[setnumber];
                SCOPED_TRACE(testing::Message() << set.name << " flags " << flags << " alpha " << withalpha);
                std::uint8_t colours[256][4];
                indexcolours(set.palettes[0], flags, colours);
                // 32 x 32 x 32 colours, 9 apart, each at alpha 255 and,
                // with alpha, every eighth at a lower alpha.
                rgbarows rows(32 * 32, std::vector<rgba>(32));
                for (std::uint32_t i = 0; i < 32 * 32 * 32; ++i) {
                    const auto v = [&](std::uint32_t n) { return static_cast<std::uint8_t>(n % 32 * 8 + n / 32 % 8); };
                    const auto a = static_cast<std::uint8_t>(withalpha && i % 8 == 0 ? i * 37 % 256 : 255);
                    rows[i / 32][i % 32] = {v(i), v(i / 32 + 5), v(i / 1024 + 11), a};
                }
                const bitmap image = memimage(32, rowlist(32 * 32, std::vector<std::uint8_t>(32, 0)));
                const pngio::rgbaimage picture = makepicture(rows, withalpha);
                const mapped result = runmap(colours, image, picture, mapmode::nearest);
                int wrong = 0;
                for (std::uint32_t y = 0; y < 32 * 32; ++y)
                    for (std::uint32_t x = 0; x < 32; ++x) {
                        const std::uint8_t* p = picture.pixel(x, y);
                        const std::uint8_t got = result.bytes[y * image.stride + x];
                        if (std::memcmp(colours[got], p, withalpha ? 4 : 3) == 0 || (withalpha && p[3] == 0))
                            continue;  // an exact colour or alpha 0: the rules before the nearest
                        if (p[3] == 255 && std::all_of(colours, colours + 256, [](const std::uint8_t* c) { return c[3] == 0; }))
                            continue;  // no index shows an opaque colour: left as it was
                        if (got != nearestbylook(colours, p, withalpha) && wrong++ < 3)
                            ADD_FAILURE() << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ", "
                                          << int(p[3]) << ") took " << int(got) << ", not "
                                          << int(nearestbylook(colours, p, withalpha));
                    }
                EXPECT_EQ(wrong, 0);
            }
}

// A ramp from black to white, the same in every row.
rgbarows ramp(std::uint32_t width, std::uint32_t height)
{
    rgbarows rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            auto v = static_cast<std::uint8_t>(x * 255 / (width - 1));
            rows[y].push_back({v, v, v, 255});
        }
    return rows;
}

// Only black (at 0 to 2, 4 to 255), white (3) and a grey (7) to choose from.
struct threecolours {
    std::uint8_t c[256][4] = {};
    threecolours()
    {
        for (auto& colour : c)
            colour[3] = 255;
        std::memset(c[3], 255, 4);
        std::memset(c[7], 128, 3);
    }
};

TEST(mappicture, dithergivesthesamepalettecoloursonanymachine)
{
    const threecolours colours;
    const bitmap image = memimage(8, rowlist(3, std::vector<std::uint8_t>(8, 0)), 0, -1, 0xEE);
    const pngio::rgbaimage picture = makepicture(ramp(8, 3), false);
    const mapped first = runmap(colours.c, image, picture, mapmode::dither);
    const mapped second = runmap(colours.c, image, picture, mapmode::dither);
    EXPECT_EQ(first.bytes, second.bytes);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint8_t v : first.row(image, y))
            EXPECT_TRUE(v == 0 || v == 3 || v == 7) << int(v);
    // The bytes themselves, so that a change of the arithmetic (or of the
    // compiler's reading of it) shows.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0, 0, 7, 7, 7, 7, 3, 3},
        {0, 0, 0, 7, 7, 7, 3, 3},
        {0, 0, 7, 7, 7, 3, 3, 3},
    };
    for (std::uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(first.row(image, y), expected[y]) << "row " << y;
}

TEST(mappicture, ditherkeepsthemeanandstopsatexactpixels)
{
    // Mid grey over black and white only: about half of each, where the
    // nearest colour would give one of them everywhere.
    threecolours colours;
    std::memset(colours.c[7], 0, 3);  // no grey to take
    rgbarows grey(16, std::vector<rgba>(16, rgba{128, 128, 128, 255}));
    // Column 8 is painted white already, at its current index 5, which
    // repeats white: it keeps its index and takes no error.
    std::memset(colours.c[5], 255, 4);
    bitmap painted = memimage(16, rowlist(16, std::vector<std::uint8_t>(16, 0)));
    for (std::uint32_t y = 0; y < 16; ++y) {
        grey[y][8] = {255, 255, 255, 255};
        painted.pixels[y * painted.stride + 8] = 5;
    }
    const mapped result = runmap(colours.c, painted, makepicture(grey, true), mapmode::dither);
    int white = 0;
    for (std::uint32_t y = 0; y < 16; ++y) {
        const auto row = result.row(painted, y);
        EXPECT_EQ(row[8], 5) << "row " << y;
        for (std::uint32_t x = 0; x < 16; ++x)
            if (x != 8)
                white += row[x] == 3;
    }
    EXPECT_NEAR(white, 16 * 15 / 2, 8);
    EXPECT_EQ(result.stats.outside, 16u * 15);
}

// The colours indexcolours gives are those a converter's PNG shows: every
// index of every built-in palette, encoded and read back through libpng.
TEST(indexcolours, agreeswiththeconvertersownpng)
{
    std::vector<std::vector<std::uint8_t>> rows(16);
    for (int i = 0; i < 256; ++i)
        rows[i / 16].push_back(static_cast<std::uint8_t>(i));
    const std::uint32_t flagsets[] = {0, BMA_TRANSPARENT, BMA_TRANSLUCENT, BMA_ALPHA88 | BMA_FUZZY};
    std::set<int> alphas;
    for (const pplset& set : pplsets)
        for (std::int32_t k = 0; k < *set.count; ++k)
            for (std::uint32_t flags : flagsets) {
                const std::int32_t index = set.palettes[k].index;
                SCOPED_TRACE(testing::Message() << set.name << " palette " << index << " flags " << flags);
                const bitmap image = memimage(16, rows, flags, index);
                encodedpng encoded;
                encodepng(image, set.name, encoded);
                ASSERT_TRUE(encoded.whole);
                pngio::rgbaimage picture;
                ASSERT_TRUE(pngio::decode(encoded.bytes.data(), encoded.bytes.size(), {}, picture));
                std::uint8_t colours[256][4];
                indexcolours(*encoded.found.pal, encoded.flags, colours);
                for (int i = 0; i < 256; ++i) {
                    ASSERT_EQ(std::memcmp(picture.pixel(i % 16, i / 16), colours[i], 4), 0) << "index " << i;
                    alphas.insert(colours[i][3]);
                }
            }
    // The sets give alpha 0, 255 and values between: all three kinds were seen.
    EXPECT_TRUE(alphas.count(0) && alphas.count(255) && alphas.size() > 2);
}

}  // namespace
