// The four palette file formats: good files of each, a table of damaged
// ones with the line each must be reported with, and every built-in palette
// written and read back.
#include "palettefile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using palfile::format;

const palette& shell4294() { return pplsets[12].palettes[4]; }

// A GIMP palette without alpha, as GIMP itself writes one, with the things
// a hand-edited file holds: comments, blank lines, CR LF, names with digits.
std::string gimprgb(int colours = 256)
{
    std::string out = "GIMP Palette\r\nName: test\r\nColumns: 16\r\n# a comment\r\n\r\n";
    for (int c = 0; c < colours; ++c)
        out += std::to_string(c) + "\t" + std::to_string(255 - c) + " 7   Colour " + std::to_string(c) + " 1 2\r\n";
    return out;
}

std::string jasc(int colours, bool alpha)
{
    std::string out = "JASC-PAL\n0100\n256\n";
    for (int c = 0; c < colours; ++c) {
        out += std::to_string(c) + " 1 2";
        if (alpha)
            out.append(1, ' ').append(std::to_string(c / 2));
        out += "\n";
    }
    return out;
}

std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
            static_cast<char>(v & 0xFF)};
}

std::string chunk(const std::string& type, const std::string& data)
{
    std::string body = type + data;
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);

std::string ihdr(char colourtype = 3, char depth = 8)
{
    return chunk("IHDR", be32(16) + be32(16) + std::string{depth, colourtype, 0, 0, 0});
}

// A PNG palette built chunk by chunk; the pixels are not looked at, so the
// IDAT chunk need not decode.
std::string pngof(const std::string& chunks) { return signature + chunks; }
std::string plte(int colours = 256) { return chunk("PLTE", std::string(static_cast<std::size_t>(colours) * 3, 'a')); }
const std::string idat = chunk("IDAT", "x");
const std::string iend = chunk("IEND", "");

struct goodcase {
    const char* what;
    format f;
    std::string bytes;
    bool hasalpha;
    std::uint8_t colour9[4];  // colour 9 as read (alpha 0 when the file has none)
};

TEST(palettefile, readsgoodfilesofeachformat)
{
    const palette& pal = shell4294();
    const std::uint8_t* c9 = pal.colors[9];
    const goodcase cases[] = {
        {"GIMP, as written",
         format::gpl,
         palfile::write(format::gpl, pal, "Shell 4294"),
         true,
         {c9[0], c9[1], c9[2], c9[3]}},
        {"GIMP, RGB, hand-edited", format::gpl, gimprgb(), false, {9, 246, 7, 0}},
        {"JASC, three columns", format::pal, jasc(256, false), false, {9, 1, 2, 0}},
        {"JASC, four columns", format::pal, jasc(256, true) + "\n\n", true, {9, 1, 2, 4}},
        {"ACT, 772 bytes", format::act, palfile::write(format::act, pal, ""), false, {c9[0], c9[1], c9[2], 0}},
        {"ACT, 768 bytes",
         format::act,
         palfile::write(format::act, pal, "").substr(0, 768),
         false,
         {c9[0], c9[1], c9[2], 0}},
        {"ACT, transparent index 0",
         format::act,
         std::string(768, 'q') + std::string("\x01\x00\x00\x00", 4),
         false,
         {'q', 'q', 'q', 0}},
        {"PNG, as written", format::png, palfile::write(format::png, pal, ""), true, {c9[0], c9[1], c9[2], c9[3]}},
        {"PNG without tRNS", format::png, pngof(ihdr() + plte() + idat + iend), false, {'a', 'a', 'a', 0}},
        {"PNG, short tRNS: the rest opaque",
         format::png,
         pngof(ihdr() + plte() + chunk("tRNS", std::string(5, '\0')) + chunk("tEXt", "k\0v") + idat + iend),
         true,
         {'a', 'a', 'a', 255}},
    };
    for (const goodcase& g : cases) {
        palfile::colours got;
        palfile::problem wrong;
        ASSERT_TRUE(palfile::read(g.f, g.bytes, got, wrong)) << g.what << ": " << wrong.line << " " << wrong.what;
        EXPECT_EQ(got.hasalpha, g.hasalpha) << g.what;
        EXPECT_EQ(std::vector<int>(got.rgba[9], got.rgba[9] + 4), std::vector<int>(g.colour9, g.colour9 + 4)) << g.what;
    }
}

struct badcase {
    format f;
    std::string bytes;
    int line;
    const char* message;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(palettefile, namesthelineandthefaultofadamagedfile)
{
    const std::string gpl = palfile::write(format::gpl, shell4294(), "x");  // colours from line 6
    const std::string act = palfile::write(format::act, shell4294(), "");
    const badcase cases[] = {
        {format::gpl, "", 0, "empty file"},
        {format::gpl, "GIMP palette\n", 1, "not a GIMP palette"},
        {format::gpl, replaced(gpl, "\n 32  31  45   0", "\n 32 310  45   0"), 7, "value 310 outside 0-255"},
        {format::gpl, replaced(gpl, "\n 32  31  45   0", "\n 32  -1  45   0"), 7, "value -1 outside 0-255"},
        {format::gpl, replaced(gpl, "\n 32  31  45   0", "\n 32 0x1F 45   0"), 7, "'0x1F' is not a number"},
        {format::gpl, replaced(gpl, "\n 32  31  45   0\tIndex 1", "\n 32  31  45"), 7, "too few values for a colour"},
        {format::gpl, replaced(gpl, "Channels: RGBA", "Channels: RGBX"), 4, "Channels must be RGB or RGBA"},
        {format::gpl, replaced(gpl, "Columns: 16", "Columns: many"), 3, "Columns must be a number"},
        {format::gpl, gimprgb(255), 0, "holds 255 colours, not 256"},
        {format::gpl, gimprgb(257), 262, "more than 256 colours"},
        {format::gpl, replaced(gpl, "\tIndex 1\n", "\tIndex 1\nName: late\n"), 8, "'Name:' is not a number"},
        {format::pal, "JASC\n", 1, "not a JASC palette"},
        {format::pal, "JASC-PAL\n0200\n256\n", 2, "unknown JASC palette version"},
        {format::pal, "JASC-PAL\n0100\n", 3, "the number of colours"},
        {format::pal, replaced(jasc(16, false), "\n256\n", "\n16\n"), 3, "holds 16 colours, not 256"},
        {format::pal, replaced(jasc(256, false), "\n5 1 2\n", "\n5 1 256\n"), 9, "value 256 outside 0-255"},
        {format::pal, replaced(jasc(256, false), "\n5 1 2\n", "\n5 1 2 9\n"), 9,
         "4 values where the lines before have 3"},
        {format::pal, replaced(jasc(256, true), "\n5 1 2 2\n", "\n5 1 2 2 2\n"), 9, "more than 4 values"},
        {format::pal, replaced(jasc(256, false), "\n5 1 2\n", "\n\n"), 9, "too few values for a colour"},
        {format::pal, jasc(255, false), 0, "only 255 of the 256 colours"},
        {format::pal, jasc(256, false) + "1 2 3\n", 260, "more colours than the 256 announced"},
        {format::act, std::string(700, '\0'), 0, "700 bytes, not 768 or 772"},
        {format::act, act.substr(0, 768) + std::string("\x00\xFF\xFF\xFF", 4), 0, "holds 255 colours, not 256"},
        {format::act, act.substr(0, 768) + std::string("\x01\x00\x01\x2C", 4), 0,
         "transparent colour 300 at byte 770 outside 0-255"},
        {format::png, "GIF89a", 0, "not a PNG file"},
        {format::png, pngof(ihdr(2) + plte() + idat + iend), 0, "not an indexed-colour PNG (colour type 2)"},
        {format::png, pngof(ihdr(3, 4) + plte(16) + idat + iend), 0, "bit depth 4 cannot index 256 colours"},
        {format::png, pngof(ihdr() + plte(16) + idat + iend), 0, "the PLTE chunk holds 16 colours, not 256"},
        {format::png, pngof(ihdr() + idat + plte() + iend), 0, "IDAT chunk before the PLTE chunk at byte 33"},
        {format::png, pngof(ihdr() + plte() + idat + iend + "x"), 0, "bytes after the IEND chunk"},
        {format::png, pngof(ihdr() + plte() + idat), 0, "the file ends inside a chunk"},
        {format::png, pngof(ihdr() + plte() + chunk("tRNS", std::string(257, 'a')) + idat + iend), 0,
         "tRNS chunk of 257 bytes"},
        {format::png, pngof(ihdr() + plte() + chunk("QUUX", "") + idat + iend), 0, "unknown critical chunk QUUX"},
        {format::png, pngof(plte() + idat + iend), 0, "the first chunk is PLTE, not IHDR"},
        {format::png, replaced(pngof(ihdr() + plte() + idat + iend), "IDATx", "IDATy"), 0, "bad CRC of the IDAT"},
        {format::png, pngof(ihdr() + plte()).substr(0, 60), 0, "past the end of the file"},
    };
    for (const badcase& b : cases) {
        palfile::colours got;
        palfile::problem wrong;
        const std::string what = std::string(palfile::extension(b.f)) + " expecting " + b.message;
        EXPECT_FALSE(palfile::read(b.f, b.bytes, got, wrong)) << what;
        EXPECT_EQ(wrong.line, b.line) << what << ", got " << wrong.what;
        EXPECT_NE(wrong.what.find(b.message), std::string::npos) << what << ", got " << wrong.what;
    }
}

// Every built-in palette survives each format: the colours always, the
// alpha bytes in the formats that carry them.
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
                EXPECT_EQ(got.hasalpha, f == format::gpl || f == format::png);
                for (int c = 0; c < 256; ++c)
                    for (int k = 0; k < (got.hasalpha ? 4 : 3); ++k)
                        ASSERT_EQ(got.rgba[c][k], pal.colors[c][k])
                            << set.name << " " << pal.index << " " << palfile::extension(f) << " colour " << c;
            }
        }
}

TEST(palettefile, extensionsmatchinanycase)
{
    format f = format::gpl;
    EXPECT_TRUE(palfile::formatof("ACT", f));
    EXPECT_EQ(f, format::act);
    EXPECT_TRUE(palfile::formatof("Png", f));
    EXPECT_EQ(f, format::png);
    for (const char* other : {"", "gp", "gpll", "txt", "p\x01l"})
        EXPECT_FALSE(palfile::formatof(other, f)) << other;
}

}  // namespace
