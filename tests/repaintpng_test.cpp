// repaintpng, the demo's stand-in for an editor: the pixels it counts are
// those whose colour it changed, and a picture it cannot save ends it with
// status 1, so that the demo stops there instead of putting back a PNG
// that was never repainted.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "pngread.h"
#include "pngwrite.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

const char* const repaintpng = REPAINTPNG_PATH;

constexpr std::uint8_t a[4] = {10, 20, 30, 255};
constexpr std::uint8_t b[4] = {200, 0, 0, 255};
constexpr std::uint8_t c[4] = {0, 0, 255, 128};

// 4 x 4 pixels whose colours first appear in the order a, b, c; the top
// left quarter is a b / b c, which the reversed order makes c b / b a: two
// pixels change colour, the two of b (the middle colour) keep theirs.
std::vector<std::uint8_t> picture()
{
    const std::uint8_t* rows[4][4] = {{a, b, a, a}, {b, c, a, a}, {a, a, a, a}, {a, a, a, a}};
    std::vector<std::uint8_t> rgba;
    for (const auto& row : rows)
        for (const std::uint8_t* pixel : row)
            rgba.insert(rgba.end(), pixel, pixel + 4);
    return rgba;
}

std::string png(const std::vector<std::uint8_t>& rgba)
{
    pngio::writeimage image;
    image.width = 4;
    image.height = 4;
    image.kind = pngio::colourkind::rgba;
    image.pixels = rgba.data();
    std::string bytes;
    EXPECT_TRUE(pngio::encode(image, bytes));
    return bytes;
}

TEST(repaintpng, countsthepixelswhosecolourchanged)
{
    tempdir root;
    root.write("x.png", png(picture()));
    const toolrun r = runtool(repaintpng, {"x.png"}, root.str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x.png: 2 pixels repainted with 3 colours of its own in reverse order, saved as RGBA\n");
    std::vector<std::uint8_t> expected = picture();
    std::copy(c, c + 4, expected.begin());
    std::copy(a, a + 4, expected.begin() + 5 * 4);
    const std::string bytes = readbytes(root.path() / "x.png");
    pngio::rgbaimage saved;
    ASSERT_TRUE(pngio::decode(bytes.data(), bytes.size(), {}, saved));
    EXPECT_EQ(std::vector<std::uint8_t>(saved.rgba.get(), saved.rgba.get() + expected.size()), expected);
}

// No file may grow beyond one block of 512 bytes (ulimit -f 1, the signal
// that raises ignored): the picture, of many colours, is read, but saving it
// fails; its line still fits standard error's file.
TEST(repaintpng, apicturethatcannotbesavedisstatus1)
{
    tempdir root;
    std::vector<std::uint8_t> noise(64 * 64 * 4);
    std::uint32_t state = 12345;
    for (std::uint8_t& sample : noise) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(state >> 24);
    }
    pngio::writeimage image;
    image.width = 64;
    image.height = 64;
    image.kind = pngio::colourkind::rgba;
    image.pixels = noise.data();
    std::string bytes;
    ASSERT_TRUE(pngio::encode(image, bytes));
    ASSERT_GT(bytes.size(), 4096u);
    root.write("x.png", bytes);
    const toolresult r =
        runwitherrors("/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" x.png", repaintpng}, root.str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "repaintpng: x.png: cannot be written\n");
}

// What it cannot read (a folder, a missing file) gets a line and status 1;
// an argument starting with '-' is an option it does not know.
TEST(repaintpng, whatcannotbereadisalineneveracrash)
{
    tempdir root;
    std::filesystem::create_directory(root.path() / "folder");
    const struct {
        const char* argument;
        int status;
        const char* err;
    } cases[] = {
        {"folder", 1, "repaintpng: folder: cannot be read\n"},
        {"missing.png", 1, "repaintpng: missing.png: cannot be read\n"},
        {"--help", 2, "usage: repaintpng <png>\n       repaintpng --compare <png> <png>\n"},
    };
    for (const auto& c : cases) {
        const toolresult r = runwitherrors(repaintpng, {c.argument}, root.str());
        EXPECT_EQ(r.status, c.status) << c.argument;
        EXPECT_EQ(r.err, c.err) << c.argument;
    }
}

}  // namespace
