// The palette file formats: files as editors write them with the colours
// and alpha they must give, a table of damaged ones with the line each must
// be reported with, the bytes palconv writes, and every built-in palette
// written and read back.
#include "palettefile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pngread.h"
#include "pngwrite.h"

namespace {

using palfile::format;

// Taken by position, set 12 and palette 4 of the built-in tables. An entry inserted before either
// changes which palette the tests below write.
const palette& shell4294() { return pplsets[12].palettes[4]; }

// The colour every test palette gives at i: distinct, so that a colour read
// from the wrong place shows.
std::vector<int> rgbof(int i) { return {i, 255 - i, (i * 7) & 0xFF}; }

// A GIMP palette as GIMP 2.10 saves one: no Channels header, a name after
// each colour.
std::string gimpsaved()
{
    // Four header lines, so colour c stands on line c + 5.
    std::string out = "GIMP Palette\nName: saved\nColumns: 16\n#\n";
    for (int c = 0; c < 256; ++c) {
        char line[48];
        // %3d pads each value to three columns: colour 9 becomes "  9 246  63", so the reader has
        // to take leading blanks and runs of blanks.
        std::snprintf(line, sizeof line, "%3d %3d %3d\tUntitled\n", rgbof(c)[0], rgbof(c)[1], rgbof(c)[2]);
        out += line;
    }
    return out;
}

// A GIMP palette with the things a hand-edited file holds: comments, blank
// lines, CR LF, names with digits; with alpha, the Channels header.
std::string gimpedited(int colours = 256, bool alpha = false)
{
    std::string out = std::string("GIMP Palette\r\nName: test\r\nColumns: 16\r\n") +
                      (alpha ? "Channels: RGBA\r\n" : "") + "# a comment\r\n\r\n";
    for (int c = 0; c < colours; ++c) {
        for (int v : rgbof(c))
            out += std::to_string(v) + "\t";
        // The digits in the name must not be taken for further values. Alpha is c / 2, at most 127
        // for 256 colours, so it cannot be mistaken for an opaque 255.
        out += alpha ? std::to_string(c / 2) + "   Colour 1 2\r\n" : "   Colour 1 2\r\n";
    }
    return out;
}

std::string jasc(int colours, bool alpha)
{
    std::string out = "JASC-PAL\n0100\n256\n";
    for (int c = 0; c < colours; ++c) {
        out += std::to_string(rgbof(c)[0]) + " " + std::to_string(rgbof(c)[1]) + " " + std::to_string(rgbof(c)[2]);
        if (alpha)
            out.append(" ").append(std::to_string(c / 2));
        out += "\n";
    }
    return out;
}

// The low bytes of v, least significant first, as RIFF stores its numbers: le(0x0300, 2) gives the
// bytes 00 03. Higher bytes are dropped, so the width must suffice for the value.
std::string le(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// A RIFF palette of the given number of colours, with a chunk before the
// data chunk that the reader must pass over.
std::string riff(int colours)
{
    // Two numbers of two bytes, the second the count, then four bytes for each colour: 4 + 4 * 256
    // = 1028 bytes for a full palette.
    std::string data = le(0x0300, 2) + le(static_cast<std::uint32_t>(colours), 2);
    for (int c = 0; c < colours; ++c)
        data += std::string{static_cast<char>(rgbof(c)[0]), static_cast<char>(rgbof(c)[1]),
                            static_cast<char>(rgbof(c)[2]), '\0'};
    // The note chunk has the odd length 3, so RIFF pads it with one byte that its size does not
    // count. A reader that forgets the padding looks for the data chunk one byte early.
    const std::string body = "PAL " + std::string("note") + le(3, 4) + "abc" + '\0' + "data" +
                             le(static_cast<std::uint32_t>(data.size()), 4) + data;
    // The RIFF size leaves out the eight bytes of the tag and of the size itself. For 256 colours
    // it is 4 + 12 + 8 + 1028 = 1052, the number the shortened file is reported with.
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string hex(int colours, const char* before, const char* end, bool upper = false)
{
    std::string out;
    for (int c = 0; c < colours; ++c) {
        char line[16];
        std::snprintf(line, sizeof line, upper ? "%02X%02X%02X" : "%02x%02x%02x", rgbof(c)[0], rgbof(c)[1],
                      rgbof(c)[2]);
        out.append(before).append(line).append(end);
    }
    return out;
}

// 256 colours of three bytes, 768 in all. The cases append the four-byte trailer themselves: the
// number of colours, then the transparent index, both high byte first, so 01 00 01 2C means 256
// colours and index 300.
std::string act()
{
    std::string out;
    for (int c = 0; c < 256; ++c)
        for (int v : rgbof(c))
            out += static_cast<char>(v);
    return out;
}

// A palette PNG of w x h pixels in the given kind, built through the
// writer: pixel i shows colour shown(i) with alpha shown(i) / 2.
struct pngpalette {
    pngio::colourkind kind = pngio::colourkind::indexed;
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    // Gets the pixel's number modulo 256, so a 17th row shows colours 0 to 15 again. A lambda
    // without captures converts to this plain function pointer.
    int (*shown)(int) = [](int i) { return i; };
    // Indexed: the palette entry of each colour, and the number of tRNS
    // entries (0 for none).
    int (*entry)(int) = [](int i) { return i; };
    // Capped in pngof at the size of the palette, so the default covers a shorter palette
    // completely. By the PNG standard, entries beyond the tRNS chunk are opaque.
    int trns = 256;
};

// Walks the pixels once. For an indexed picture each pixel also writes its colour and alpha into
// the palette at the entry it refers to; the other kinds put their components straight into the
// pixel data and leave the palette empty.
std::string pngof(const pngpalette& p)
{
    std::vector<std::uint8_t> pixels;
    // Room for the largest palette, so entry must return 0 to 255. Slots that no pixel refers to
    // stay zero.
    std::vector<std::uint8_t> plte(256 * 3);
    std::vector<std::uint8_t> trns(256);
    int entries = 0;
    for (std::uint32_t n = 0; n < p.width * p.height; ++n) {
        const int i = p.shown(static_cast<int>(n % 256));
        const std::vector<int> rgb = rgbof(i);
        const auto alpha = static_cast<std::uint8_t>(i / 2);
        // The red component of rgbof(i) is i itself, so a grey picture still has 256 distinct
        // values.
        const auto grey = static_cast<std::uint8_t>(rgb[0]);
        switch (p.kind) {
        case pngio::colourkind::indexed: {
            const int e = p.entry(i);
            pixels.push_back(static_cast<std::uint8_t>(e));
            for (int k = 0; k < 3; ++k)
                plte[e * 3 + k] = static_cast<std::uint8_t>(rgb[k]);
            trns[e] = alpha;
            // The palette ends after the highest entry in use: with shown = i % 128 it has 128
            // entries.
            entries = std::max(entries, e + 1);
            break;
        }
        case pngio::colourkind::grey: pixels.push_back(grey); break;
        case pngio::colourkind::greyalpha: pixels.insert(pixels.end(), {grey, alpha}); break;
        case pngio::colourkind::rgb: pixels.insert(pixels.end(), rgb.begin(), rgb.end()); break;
        case pngio::colourkind::rgba:
            pixels.insert(pixels.end(), rgb.begin(), rgb.end());
            pixels.push_back(alpha);
            break;
        }
    }
    // The image is given pointers into the vectors above, which must stay alive and unchanged
    // until encode returns.
    pngio::writeimage image;
    image.width = p.width;
    image.height = p.height;
    image.kind = p.kind;
    image.pixels = pixels.data();
    image.plte = plte.data();
    image.plteentries = entries;
    image.trns = p.trns ? trns.data() : nullptr;
    image.trnsentries = std::min(p.trns, entries);
    std::string out;
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // returning a string.
    EXPECT_TRUE(pngio::encode(image, out));
    return out;
}

// One file that must be read. hasalpha is what the reader must report: a PNG whose tRNS covers one
// or two of 256 entries counts as having none.
struct goodcase {
    const char* what;
    format f;
    std::string bytes;
    bool hasalpha;
    bool grey = false;  // the file holds grey: all three components are the red one
};

// Colours 9 and 250 (row 15, column 10 of a picture) of every file as
// rgbof gives them, and alpha i / 2 where the file states alpha.
TEST(palettefile, readsfilesaseditorswritethem)
{
    const std::string bom = "\xEF\xBB\xBF";
    // The ACT trailers contain zero bytes, hence the explicit length 4. The reordered PNG keeps
    // colour i at entry 255 - i, so a reader that took the palette in its own order, and not
    // through the pixels, would give colour 246 for colour 9. The tRNS entries 0 and 1 hold alpha
    // 0 / 2 and 1 / 2, both 0.
    const goodcase cases[] = {
        {"GIMP, as GIMP saves it", format::gpl, gimpsaved(), false},
        {"GIMP, hand-edited", format::gpl, gimpedited(), false},
        {"GIMP, Channels: RGBA", format::gpl, gimpedited(256, true), true},
        {"GIMP, after a byte-order mark", format::gpl, bom + gimpsaved(), false},
        {"JASC, three columns", format::pal, jasc(256, false), false},
        {"JASC, four columns", format::pal, jasc(256, true) + "\n\n", true},
        {"JASC, after a byte-order mark", format::pal, bom + jasc(256, false), false},
        {"RIFF palette", format::pal, riff(256), false},
        {"ACT, 768 bytes", format::act, act(), false},
        {"ACT, 772 bytes", format::act, act() + std::string("\x01\x00\xFF\xFF", 4), false},
        {"ACT, transparent index 0", format::act, act() + std::string("\x01\x00\x00\x00", 4), false},
        {"hex, no #", format::hex, hex(256, "", "\n"), false},
        {"hex, # and CR LF, upper case", format::hex, hex(256, "#", "\r\n", true), false},
        {"hex, byte-order mark, blanks", format::hex, bom + hex(256, "  #", " \n\n"), false},
        {"PNG, indexed, 256 alpha entries", format::png, pngof({}), true},
        {"PNG, palette reordered", format::png, pngof({.entry = [](int i) { return 255 - i; }}), true},
        {"PNG, palette of 128 entries (duplicates dropped)", format::png,
         pngof({.shown = [](int i) { return i % 128; }}), true},
        {"PNG, a one-entry tRNS (one-bit transparency)", format::png, pngof({.trns = 1}), false},
        {"PNG, two transparent colours of their own, alpha not for all", format::png, pngof({.trns = 2}), false},
        {"PNG, no tRNS", format::png, pngof({.trns = 0}), false},
        {"PNG, truecolour", format::png, pngof({.kind = pngio::colourkind::rgb}), false},
        {"PNG, truecolour with alpha", format::png, pngof({.kind = pngio::colourkind::rgba}), true},
        {"PNG, grey", format::png, pngof({.kind = pngio::colourkind::grey}), false, true},
        {"PNG, grey with alpha", format::png, pngof({.kind = pngio::colourkind::greyalpha}), true, true},
    };
    for (const goodcase& g : cases) {
        palfile::colours got;
        palfile::problem wrong;
        // ASSERT ends the test at the first file refused, since its colours are not worth
        // comparing.
        ASSERT_TRUE(palfile::read(g.f, g.bytes, got, wrong)) << g.what << ": " << wrong.line << " " << wrong.what;
        EXPECT_EQ(got.hasalpha, g.hasalpha) << g.what;
        // Colour 9 is (9, 246, 63) with alpha 4, colour 250 is (250, 5, 214) with alpha 125.
        // Components above 127 show a byte wrongly taken as signed.
        for (int c : {9, 250}) {
            // A deduplicated palette gives colour i the colour of i % 128.
            const int shown = std::string(g.what).find("128") != std::string::npos ? c % 128 : c;
            // With 128 entries, colour 250 is shown as 122: (122, 133, 86), alpha 61.
            std::vector<int> expected = rgbof(shown);
            if (g.grey)
                expected = {expected[0], expected[0], expected[0]};
            if (g.hasalpha)
                expected.push_back(shown / 2);
            EXPECT_EQ(std::vector<int>(got.rgba[c], got.rgba[c] + (g.hasalpha ? 4 : 3)), expected)
                << g.what << ", colour " << c;
        }
    }
}

// One file that must be refused. Lines count from 1, and 0 stands for a fault not tied to a line,
// as in the binary formats. The message need only be part of the reported text.
struct badcase {
    format f;
    std::string bytes;
    int line;
    const char* message;
};

// Changes the first occurrence only; the patterns begin with a line break so that they cannot
// match the end of a longer number. The text must contain from: otherwise find gives npos and
// replace throws std::out_of_range, so an outdated pattern fails the test and does not pass an
// undamaged file on.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A chunk of a PNG built by hand, for files no writer makes.
std::string chunk(const std::string& type, const std::string& data)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
    };
    // The checksum covers type and data, while the length counts the data alone. Both are right
    // here, so a file built with this chunk is refused for what it lacks.
    const std::string body = type + data;
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

TEST(palettefile, namesthelineandthefaultofadamagedfile)
{
    const std::string gpl = gimpedited(256, true);  // colours from line 7
    // Hides the function act() within this test. It has no trailer, so the cases can append their
    // own.
    const std::string act = palfile::write(format::act, shell4294(), "");
    // Its first 33 bytes are the signature (8) and the IHDR chunk (25), so the last case has a
    // header and an end but no pixels. Cutting 30 bytes takes the 12 of IEND and 18 before them.
    const std::string png = pngof({});
    const badcase cases[] = {
        {format::gpl, "", 0, "empty file"},
        {format::gpl, "GIMP palette\n", 1, "not a GIMP palette"},
        // Nothing after the byte-order mark: no first line to look at.
        {format::gpl, "\xEF\xBB\xBF", 1, "not a GIMP palette"},
        {format::pal, "\xEF\xBB\xBF", 1, "not a JASC palette"},
        {format::hex, "\xEF\xBB\xBF", 0, "holds 0 colours, not 256"},
        {format::gpl, replaced(gpl, "\r\n1\t254\t7\t0", "\r\n1\t999\t7\t0"), 8, "value 999 outside 0-255"},
        {format::gpl, replaced(gpl, "\r\n1\t254\t7\t0", "\r\n1\t-1\t7\t0"), 8, "value -1 outside 0-255"},
        {format::gpl, replaced(gpl, "\r\n1\t254\t7\t0", "\r\n1\t0x1F\t7\t0"), 8, "'0x1F' is not a number"},
        // A token of 24 characters is quoted whole, a longer one cut.
        {format::gpl, replaced(gpl, "\r\n1\t254", "\r\n1\tabcdefghijklmnopqrstuvwx"), 8,
         "'abcdefghijklmnopqrstuvwx' is not a number"},
        {format::gpl, replaced(gpl, "\r\n1\t254", "\r\n1\tabcdefghijklmnopqrstuvwxy"), 8,
         "'abcdefghijklmnopqrstuvwx...' is not a number"},
        {format::gpl, replaced(gpl, "\r\n1\t254\t7\t0   Colour 1 2", "\r\n1\t254\t7"), 8, "too few values for a colour"},
        {format::gpl, replaced(gpl, "Channels: RGBA", "Channels: RGBX"), 4, "Channels must be RGB or RGBA"},
        {format::gpl, replaced(gpl, "Columns: 16", "Columns: many"), 3, "Columns must be a number"},
        {format::gpl, gimpedited(255), 0, "holds 255 colours, not 256: add colours up to 256 in a paint program (value 255 of a bitmap shows the colour "
         "added)"},
        {format::gpl, gimpedited(257), 262, "more than 256 colours"},
        {format::gpl, replaced(gpl, "Colour 1 2\r\n", "Colour 1 2\r\nName: late\r\n"), 8, "'Name:' is not a number"},
        {format::pal, "JASC\n", 1, "not a JASC palette"},
        {format::pal, "JASC-PAL\n0200\n256\n", 2, "unknown JASC palette version"},
        {format::pal, "JASC-PAL\n0100\n", 3, "the number of colours"},
        {format::pal, replaced(jasc(16, false), "\n256\n", "\n16\n"), 3, "the palette holds 16 colours, not 256"},
        {format::pal, replaced(jasc(256, false), "\n5 250 35\n", "\n5 1 256\n"), 9, "value 256 outside 0-255"},
        {format::pal, replaced(jasc(256, false), "\n5 250 35\n", "\n5 1 2 9\n"), 9,
         "4 values where the lines before have 3"},
        {format::pal, replaced(jasc(256, true), "\n5 250 35 2\n", "\n5 1 2 2 2\n"), 9, "more than 4 values"},
        {format::pal, replaced(jasc(256, false), "\n5 250 35\n", "\n\n"), 9, "too few values for a colour"},
        {format::pal, jasc(255, false), 0, "only 255 of the 256 colours"},
        {format::pal, jasc(256, false) + "1 2 3\n", 260, "more colours than the 256 announced"},
        {format::pal, riff(16), 0, "the data chunk holds 16 colours, not 256: add colours"},
        {format::pal, riff(256).substr(0, 600), 0, "RIFF size 1052 at byte 4 does not fit the file's 600 bytes"},
        {format::pal, replaced(riff(256), "data", "DATA"), 0, "no data chunk"},
        {format::pal, "RIFF" + le(4, 4) + "WAVE", 0, "not a RIFF palette"},
        {format::act, std::string(700, '\0'), 0, "700 bytes, not 768 or 772"},
        {format::act, act + std::string("\x00\xFF\xFF\xFF", 4), 0, "holds 255 colours, not 256"},
        {format::act, act + std::string("\x01\x00\x01\x2C", 4), 0, "transparent colour 300 at byte 770 outside 0-255"},
        {format::hex, hex(16, "#", "\n"), 0,
         "holds 16 colours, not 256: add colours up to 256 in a paint program (values 16 to 255 of a bitmap show the "
         "colours added)"},
        {format::hex, hex(256, "#", "\n") + "000000\n", 257, "more than 256 colours"},
        {format::hex, replaced(hex(256, "#", "\n"), "#05fa23", "#05fa2"), 6,
         "'#05fa2' is not a colour RRGGBB of six hexadecimal digits"},
        {format::hex, replaced(hex(256, "", "\n"), "05fa23", "05 fa 23"), 6, "is not a colour RRGGBB"},
        {format::png, "GIF89a", 0, "not a PNG file"},
        // One-bit transparency that has made colours 0 and 1 one transparent entry.
        {format::png, pngof({.shown = [](int i) { return i == 1 ? 0 : i; }, .trns = 1}), 0,
         "2 colours (0, 1) are one fully transparent colour in a picture without alpha for every colour: their own "
         "colours are lost"},
        // Pixels are read: a 17th row of pixels, or a palette of 8 x 8.
        {format::png, pngof({.height = 17}), 0, "a palette picture is 16 x 16 pixels, this one 16 x 17"},
        {format::png, pngof({.width = 8, .height = 8}), 0, "a palette picture is 16 x 16 pixels, this one 8 x 8"},
        {format::png, png.substr(0, png.size() - 30), 0, "truncated or damaged"},
        {format::png, replaced(png, "IDAT", "IDAX"), 0, "truncated or damaged"},
        {format::png, png.substr(0, 33) + chunk("IEND", ""), 0, "truncated or damaged"},
    };
    for (const badcase& b : cases) {
        palfile::colours got;
        palfile::problem wrong;
        // The rows have no names, so format and expected message label a failure. EXPECT lets the
        // later rows run after one fails.
        const std::string what = std::string(palfile::extension(b.f)) + " expecting " + b.message;
        EXPECT_FALSE(palfile::read(b.f, b.bytes, got, wrong)) << what;
        EXPECT_EQ(wrong.line, b.line) << what << ", got " << wrong.what;
        EXPECT_NE(wrong.what.find(b.message), std::string::npos) << what << ", got " << wrong.what;
    }
}

// What every editor reads: a GIMP palette without a Channels header, an
// ACT of 768 bytes, a PNG of the pixels 0 to 255 in 16 rows of 16.
TEST(palettefile, writesthefileseveryeditorreads)
{
    const palette& pal = shell4294();
    const std::string gpl = palfile::write(format::gpl, pal, "Shell 4294");
    char first[64];
    std::snprintf(first, sizeof first, "%3d %3d %3d\tIndex 0\n", pal.colors[0][0], pal.colors[0][1], pal.colors[0][2]);
    // The 8 is the length of "Index 0\n": the comparison runs to the end of the first colour line,
    // so a Channels header would show. If that text were missing, npos + 8 would wrap to 7 and the
    // short piece would not match.
    EXPECT_EQ(gpl.substr(0, gpl.find("Index 0\n") + 8), "GIMP Palette\nName: Shell 4294\nColumns: 16\n#\n" +
                                                             std::string(first));
    EXPECT_EQ(std::count(gpl.begin(), gpl.end(), '\n'), 4 + 256);
    EXPECT_EQ(palfile::write(format::act, pal, "").size(), 768u);
    const std::string hexfile = palfile::write(format::hex, pal, "");
    char hexfirst[16];
    std::snprintf(hexfirst, sizeof hexfirst, "%02x%02x%02x\n", pal.colors[0][0], pal.colors[0][1], pal.colors[0][2]);
    // Six digits and the newline: lower case, without #.
    EXPECT_EQ(hexfile.substr(0, 7), hexfirst);
    EXPECT_EQ(hexfile.size(), 256u * 7);

    const std::string png = palfile::write(format::png, pal, "");
    pngio::rgbaimage image;
    ASSERT_TRUE(pngio::decode(png.data(), png.size(), {}, image));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    // Colour type 3 is the indexed kind in the PNG standard.
    EXPECT_EQ(image.colortype, 3);
    EXPECT_EQ(image.plteentries, 256);
    // One tRNS entry for each colour is what lets the file be read back as having alpha.
    EXPECT_EQ(image.trnsentries, 256);
    // Colour c is at column c % 16 of row c / 16, so colour 250 is at column 10 of row 15.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(std::vector<int>(image.pixel(c % 16, c / 16), image.pixel(c % 16, c / 16) + 4),
                  std::vector<int>(pal.colors[c], pal.colors[c] + 4))
            << c;
}

// Every built-in palette survives each format: the colours always, the
// alpha bytes in the PNG, the one format written with them.
TEST(palettefile, everybuiltinpaletteroundtripsineveryformat)
{
    for (const pplset& set : pplsets)
        for (int p = 0; p < *set.count; ++p) {
            const palette& pal = set.palettes[p];
            for (format f : palfile::formats) {
                palfile::colours got;
                palfile::problem wrong;
                ASSERT_TRUE(palfile::read(f, palfile::write(f, pal, "n"), got, wrong))
                    << set.name << " " << pal.index << " " << palfile::extension(f) << ": " << wrong.what;
                // For the other formats the reader must say that there is no alpha, and the
                // comparison below then stops at three components.
                EXPECT_EQ(got.hasalpha, f == format::png);
                for (int c = 0; c < 256; ++c)
                    for (int k = 0; k < (got.hasalpha ? 4 : 3); ++k)
                        ASSERT_EQ(got.rgba[c][k], pal.colors[c][k])
                            << set.name << " " << pal.index << " " << palfile::extension(f) << " colour " << c;
            }
        }
}

TEST(palettefile, extensionsmatchinanycase)
{
    // Starts as gpl, and each call expects a different format from the one before, so a call that
    // returned true without setting f would show.
    format f = format::gpl;
    EXPECT_TRUE(palfile::formatof("ACT", f));
    EXPECT_EQ(f, format::act);
    EXPECT_TRUE(palfile::formatof("Png", f));
    EXPECT_EQ(f, format::png);
    EXPECT_TRUE(palfile::formatof("HEX", f));
    EXPECT_EQ(f, format::hex);
    // Empty, cut short, one letter too long, unknown, and a byte 0x01 that shares its low five
    // bits with 'a' (0x61): a match ignoring the upper bits would take it for pal.
    for (const char* other : {"", "gp", "gpll", "txt", "p\x01l"})
        EXPECT_FALSE(palfile::formatof(other, f)) << other;
}

}  // namespace
