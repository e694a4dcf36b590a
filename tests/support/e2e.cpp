/*
 * Builds the console text expected from the tools and checks what they leave behind. wrotelines
 * composes the lines of one write from the palette lookup and flagsline, and expectblocks matches
 * such pieces against a whole output. treestate joins treefiles with stateof, so two snapshots are
 * equal only when names, contents and times all agree. expectpicture decodes a written PNG and
 * follows each pixel through the PNG's palette back to the colour of the bitmap's value.
 */
#include "e2e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pngdecode.h"

const std::string fontbanner = "fontconv <path> <forceTransparent> <recurse>\n\n"
                               "<forceTransparent> [y/n] \n\n"
                               " - any fourth argument will enable recursion\n\n";
const std::string pictbanner = "pictconv <path> <ppl name> <forceTransparent> <recurse>\n\n"
                               " - <forceTransparent> [y/n] \n\n"
                               " - any fourth argument will enable recursion\n\n";
const std::string packbanner = "packconv <path> <ppl name> <forceTransparent> <recurse>\n\n"
                               "<forceTransparent> [y/n] \n\n"
                               " - any fourth argument will enable recursion\n\n";
const std::string completion = "process complete, press any key to exit\n\n";

std::string pictsettings(const std::string& force, const std::string& setName)
{
    return "Force transparent: " + force + "\nConverting using PPL " + setName + "\n";
}

std::string flagsline(std::uint32_t flags)
{
    // The name at position n belongs to bit n and brings its own blank: flags 5 add
    // BMA_TRANSPARENT and BMA_TRANSLUCENT, flags 0 leave the label alone.
    static const char* const names[] = {"BMA_TRANSPARENT ", "BMA_FUZZY ",       "BMA_TRANSLUCENT ", "BMA_OWNMEM ",
                                        "BMA_ADDITIVE ",    "BMA_SUBTRACTIVE ", "BMA_ALPHA88 "};
    std::string line = "Bitmap Flags = ";
    for (int bit = 0; bit < 7; ++bit)
        if (flags & (1u << bit))
            line += names[bit];
    return line + "\n";
}

std::string wrotelines(const std::string& outpath, const char* setName, std::int32_t index, std::uint32_t flags)
{
    std::string lines = "attempting to write " + outpath + "\n";
    // Only an exact match prints the index itself; a fallback palette gives the miss line and then
    // -1, whatever index was asked for.
    if (!pal::findpal(index, setName).exact)
        lines += "pal::getglobalpal: UNABLE TO FIND index " + std::to_string(index) + " IN PPLSET " + setName +
                 "\nUsing index -1..\n";
    else
        lines += "Using index " + std::to_string(index) + "..\n";
    return lines + flagsline(flags);
}

std::uint8_t noisepixel(std::uint32_t x, std::uint32_t y)
{
    // The value depends on the position alone, so the same picture can be made again for
    // comparison. The unsigned products wrap modulo 2^32.
    std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return static_cast<std::uint8_t>(h >> 24);
}

std::string readbytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

filestate stateof(const std::filesystem::path& path)
{
    // For a missing file last_write_time throws, although readbytes alone would return an empty
    // string.
    return {readbytes(path), std::filesystem::last_write_time(path)};
}

std::set<std::string> treefiles(const std::string& root)
{
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Whatever is not a directory counts, FIFOs and dangling links included. The test follows
        // links, so a link to a directory is left out, and the iterator does not descend into it
        // by default.
        if (!entry.is_directory())
            files.insert(std::filesystem::relative(entry.path(), root).generic_string());
    }
    return files;
}

std::map<std::string, filestate> treestate(const std::string& root)
{
    std::map<std::string, filestate> files;
    for (const std::string& name : treefiles(root))
        files[name] = stateof(std::filesystem::path(root) / name);
    return files;
}

void expectpicture(const std::string& path, const assetwriter::storedbitmap& image, const char* setName,
                   std::uint32_t flags)
{
    SCOPED_TRACE(path);
    // A failed ASSERT below leaves only this function; the calling test goes on.
    decodedpng png = decodepng(path);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, image.width);
    ASSERT_EQ(png.height, image.height);
    EXPECT_EQ(png.colortype, 3);
    EXPECT_EQ(png.bitdepth, 8);
    const palette* pal = pal::findpal(image.paletteIndex.value_or(-1), setName).pal;
    ASSERT_NE(pal, nullptr);

    bool wanttrns = (flags & BMA_TRNSMASK) != 0;
    ASSERT_EQ(png.hastrns, wanttrns);
    // Bitmap rows are padded to a multiple of four, decoded PNG rows are not. Width 5 gives stride
    // 8, so the pixel at x 1, y 2 is byte 17 of the bitmap but byte 11 of the PNG.
    const std::uint32_t stride = (image.width + 3) & ~3u;
    std::set<int> positions;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t value = image.pixels[y * stride + x];
            std::uint8_t pos = png.pixels[y * image.width + x];
            positions.insert(pos);
            // The PNG numbers its colours in its own way, so pos and value may differ; the colours
            // they lead to must not.
            ASSERT_LT(pos * 3u + 2, png.plte.size());
            const std::uint8_t* colour = pal->colors[value];
            ASSERT_EQ(png.plte[pos * 3 + 0], colour[0]) << "at " << x << "," << y;
            ASSERT_EQ(png.plte[pos * 3 + 1], colour[1]);
            ASSERT_EQ(png.plte[pos * 3 + 2], colour[2]);
            if (wanttrns) {
                // With a blend flag the alpha is the palette's fourth byte; otherwise value 0 is
                // fully transparent and the others are opaque.
                std::uint8_t alpha = (flags & BMA_BLENDMASK) ? colour[3] : (value == 0 ? 0 : 255);
                ASSERT_LT(pos, png.trns.size());
                ASSERT_EQ(png.trns[pos], alpha) << "at " << x << "," << y;
            }
        }
    }
    // The palette holds exactly the colours used.
    EXPECT_EQ(png.plte.size(), positions.size() * 3);
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_EQ(png.texts[0].first, "nolvar_attr");
    EXPECT_EQ(png.texts[0].second, std::to_string(flags));
    EXPECT_TRUE(pngcheckok(path));
}

void expectblocks(const std::string& output, const std::string& header, std::vector<std::string> blocks,
                  const std::string& footer)
{
    ASSERT_GE(output.size(), header.size() + footer.size()) << output;
    ASSERT_EQ(output.substr(0, header.size()), header) << output;
    ASSERT_EQ(output.substr(output.size() - footer.size()), footer) << output;
    std::string middle = output.substr(header.size(), output.size() - header.size() - footer.size());
    while (!middle.empty()) {
        bool found = false;
        // The first block that fits is taken and removed, with no going back. A text expected
        // twice must be listed twice, and where one block is the beginning of another, the longer
        // should come first.
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            // An empty block would match without shortening middle; skipped here, it stays in the
            // list and fails the last check.
            if (!it->empty() && middle.compare(0, it->size(), *it) == 0) {
                middle.erase(0, it->size());
                blocks.erase(it);
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << "unexpected output:\n" << middle;
    }
    EXPECT_TRUE(blocks.empty()) << "missing output:\n" << (blocks.empty() ? "" : blocks.front());
}
