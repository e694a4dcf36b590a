/*
 * Checks how the 256 possible pixel values are cut down to those a bitmap uses. compactcolors
 * gives used (position to value) and its inverse remap (value to position), buildtables turns used
 * into colour and alpha entries by palette and flags, and remaprow, which has the shape of a
 * libpng row callback, puts a row through remap. Each step is tested apart, so used and remap are
 * typed in by hand where an earlier step would supply them. No PNG is encoded here.
 */
#include "colortables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "memimage.h"
#include "private/pngrecord.h"

namespace {

// One bitmap and the values expected from it, in order. pad fills the bytes behind each row: with
// 99 there, a read beyond the width would add a value that used lacks.
struct compactcase {
    const char* name;
    std::uint32_t width;
    std::vector<std::vector<std::uint8_t>> rows;
    std::uint8_t pad;
    std::vector<std::uint8_t> used;
};

const compactcase compactcases[] = {
    {"worked example", 3, {{5, 5, 0}, {7, 0, 5}}, 0, {5, 0, 7}},
    {"first appearance, not value order", 3, {{200, 200, 9}, {0, 9, 200}}, 0, {200, 9, 0}},
    {"padding never read", 5, {{1, 2, 3, 2, 1}, {3, 3, 3, 3, 3}}, 99, {1, 2, 3}},
    {"single value", 4, {{7, 7, 7, 7}, {7, 7, 7, 7}}, 0, {7}},
    {"zero height", 4, {}, 0, {}},
    {"zero width", 0, {{}, {}}, 0, {}},
};

TEST(compactcolors, numbersvaluesbyfirstappearance)
{
    for (const compactcase& c : compactcases) {
        SCOPED_TRACE(c.name);
        bitmap image = memimage(c.width, c.rows, 0, -1, c.pad);
        std::uint8_t used[256];
        std::uint8_t remap[256];
        int n = compactcolors(image, used, remap);
        // Must end the test on a mismatch, since the loop below indexes c.used up to n.
        ASSERT_EQ(n, static_cast<int>(c.used.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(used[i], c.used[i]) << "position " << i;
            // remap is checked at the values found only; what it holds for a value absent from the
            // image is left open.
            EXPECT_EQ(remap[used[i]], i) << "value " << int(used[i]);
        }
    }
}

TEST(compactcolors, allvaluesgiveapermutation)
{
    // 256 values in a scrambled order (7 is odd, so v -> v * 7 + 3 is a bijection),
    // over 16 rows of 16, each row twice to repeat every value.
    std::vector<std::vector<std::uint8_t>> rows;
    for (int r = 0; r < 16; ++r) {
        std::vector<std::uint8_t> row;
        for (int c = 0; c < 32; ++c)
            row.push_back(static_cast<std::uint8_t>((r * 16 + c % 16) * 7 + 3));
        rows.push_back(row);
    }
    bitmap image = memimage(32, rows);
    std::uint8_t used[256];
    std::uint8_t remap[256];
    ASSERT_EQ(compactcolors(image, used, remap), 256);
    for (int i = 0; i < 256; ++i) {
        // Position i first appears at row i / 16, column i % 16. For i = 37 that is row 2, column
        // 5, holding 37 * 7 + 3 = 262, stored as 6.
        EXPECT_EQ(used[i], static_cast<std::uint8_t>(i * 7 + 3));
        EXPECT_EQ(remap[used[i]], i);
    }
}

TEST(compactcolors, zerowidthwithhugeheightreadsnothing)
{
    bitmap image;  // no pixel buffer at all: any read would crash
    image.width = 0;
    // The largest 32-bit height, so the zero width alone has to rule out pixels.
    image.height = 0xFFFFFFFFu;
    std::uint8_t used[256];
    std::uint8_t remap[256];
    EXPECT_EQ(compactcolors(image, used, remap), 0);
}

// Colour s is (s, 255 - s, s ^ 0x55) with alpha 3 * s.
palette testpalette()
{
    palette pal{};
    for (int s = 0; s < 256; ++s) {
        pal.colors[s][0] = static_cast<std::uint8_t>(s);
        pal.colors[s][1] = static_cast<std::uint8_t>(255 - s);
        pal.colors[s][2] = static_cast<std::uint8_t>(s ^ 0x55);
        // Wraps modulo 256 from s = 86 on (258 is stored as 2); the values used below stay under
        // that.
        pal.colors[s][3] = static_cast<std::uint8_t>(3 * s);
    }
    return pal;
}

// trnschunk is the answer expected of wantstrns. alpha is expected from buildtables even where
// that answer is false, and is then 255 throughout.
struct flagcase {
    std::uint32_t flags;
    bool trnschunk;
    std::uint8_t alpha[3];  // at the positions of the values 40, 0, 2
};

// Palette alpha of 40, 0, 2 is 120, 0, 6.
const flagcase flagcases[] = {
    {0x00, false, {255, 255, 255}}, {0x02, false, {255, 255, 255}},  {0x08, false, {255, 255, 255}},
    {0x0A, false, {255, 255, 255}}, {0x80, false, {255, 255, 255}},  {0x01, true, {255, 0, 255}},
    {0x03, true, {255, 0, 255}},    {0x81, true, {255, 0, 255}},     {0x04, true, {120, 0, 6}},
    {0x05, true, {120, 0, 6}},      {0x10, true, {120, 0, 6}},       {0x20, true, {120, 0, 6}},
    {0x40, true, {120, 0, 6}},      {0xFFFFFFFF, true, {120, 0, 6}},
};

TEST(buildtables, colourandalphabyflags)
{
    const palette pal = testpalette();
    // 40 comes first so that value 0 does not sit at position 0.
    const std::uint8_t used[256] = {40, 0, 2};
    for (const flagcase& c : flagcases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        plteentry plte[256];
        std::uint8_t trns[256];
        // Flags 0x01 clear value 0 at position 1, not whatever comes first; 0x05 gives the
        // palette's alpha, as 0x04 alone does.
        buildtables(used, 3, pal, c.flags, plte, trns);
        EXPECT_EQ(wantstrns(c.flags), c.trnschunk);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(trns[i], c.alpha[i]) << "position " << i;
            EXPECT_EQ(plte[i].red, used[i]);
            EXPECT_EQ(plte[i].green, 255 - used[i]);
            EXPECT_EQ(plte[i].blue, used[i] ^ 0x55);
        }
    }
}

TEST(buildtables, writesonlythefirstnentries)
{
    const palette pal = testpalette();
    const std::uint8_t used[256] = {9};
    plteentry plte[256];
    std::uint8_t trns[256];
    // A filler that neither value 9 nor its alpha produces, so an untouched entry can be told from
    // a written one.
    std::memset(plte, 0xEE, sizeof plte);
    std::memset(trns, 0xEE, sizeof trns);
    // A count of 0 must leave even entry 0 alone.
    buildtables(used, 0, pal, BMA_TRANSPARENT, plte, trns);
    EXPECT_EQ(plte[0].red, 0xEE);
    EXPECT_EQ(trns[0], 0xEE);
    buildtables(used, 1, pal, BMA_TRANSPARENT, plte, trns);
    EXPECT_EQ(plte[0].red, 9);
    // The palette's alpha for 9 is 27, so 255 shows that this flag does not take it over.
    EXPECT_EQ(trns[0], 255);
    EXPECT_EQ(plte[1].red, 0xEE);
    EXPECT_EQ(trns[1], 0xEE);
}

TEST(remaprow, leavestherowalonewithoutlibraryorrecord)
{
    std::uint8_t row[4] = {1, 2, 3, 4};
    png_row_info info{};
    info.width = 4;
    remaprow(nullptr, &info, row);

    // A write structure with no I/O pointer: no record to remap from.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(png, nullptr);
    remaprow(png, &info, row);
    remaprow(png, nullptr, row);
    remaprow(png, &info, nullptr);
    png_destroy_write_struct(&png, nullptr);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[3], 4);
}

TEST(remaprow, rewritesfromthebitmapsownrow)
{
    bitmap image = memimage(3, {{5, 5, 0}, {7, 0, 5}}, 0, -1, 42);
    pngexport record;
    record.image = &image;
    record.remap[5] = 0;
    record.remap[0] = 1;
    // Only the second row holds 7: reading that row by mistake would give 2, 1, 0 instead of 0, 0,
    // 1.
    record.remap[7] = 2;
    record.remap[42] = 9;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(png, nullptr);
    // The record reaches remaprow as libpng's I/O pointer, so it must outlive the call. The null
    // callbacks are not called, as nothing is written.
    png_set_write_fn(png, &record, nullptr, nullptr);
    png_row_info info{};
    info.width = 3;
    // The buffer's own bytes are not what counts; the current row (0 before
    // anything is written) is.
    std::uint8_t row[4] = {200, 200, 200, 77};
    remaprow(png, &info, row);
    png_destroy_write_struct(&png, nullptr);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 1);
    // Beyond info.width, so it must survive; remapping the padding value 42 as a fourth pixel
    // would have put 9 here.
    EXPECT_EQ(row[3], 77);
}

}  // namespace
