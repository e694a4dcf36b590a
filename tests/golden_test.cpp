// The exact output, byte for byte.  The tools convert a small set of inputs
// made by the asset writer, and every PNG they write must equal the one kept
// in tests/golden/; every built-in palette must match its digest kept there
// in palettes.txt.  A difference names the file and its first differing
// chunk, or the palette.
//
// `make golden` runs this program with GOLDEN_REGENERATE=1, which rewrites
// tests/golden/ from the tools as built instead of comparing.  That is right
// only when the output is meant to change (see docs/development.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "palette.h"
#include "pngdecode.h"
#include "runtool.h"
#include "sha256.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

const fs::path goldendir = GOLDEN_DIR;

bool regenerating()
{
    const char* value = std::getenv("GOLDEN_REGENERATE");
    return value && *value && std::string(value) != "0";
}

void writetext(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        ADD_FAILURE() << "cannot write " << path;
}

// ---- the inputs ------------------------------------------------------------

// 9 x 6 (stride 12, padding 0xEE that must never reach a file) over values
// that meet every kind of colour a palette holds: 0, the grey ramp, hue
// ramps, the marker colours of -1 and the glints and ends at 250 to 255.
storedbitmap sprite(std::uint32_t flags, std::optional<std::int32_t> index)
{
    static const std::uint8_t values[] = {0, 1, 17, 40, 100, 160, 212, 229, 250, 251, 252, 253, 254, 255};
    return makebitmap(
        9, 6, [](std::uint32_t x, std::uint32_t y) { return values[(x + 2 * y) % std::size(values)]; }, flags, index,
        0xEE);
}

// 16 x 16 using each of the 256 values once, in an order unlike their own,
// so the PNG palette (in order of first use) is a permutation of the palette.
storedbitmap allvalues(std::uint32_t flags, std::optional<std::int32_t> index)
{
    return makebitmap(
        16, 16, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((y * 16 + x) * 167 + 11); },
        flags, index);
}

// A 256 x 256 ground texture: two shades randomly dithered, the lighter one
// more often towards the right, in three bands of shade pairs downwards.
// Data like this fills two IDAT chunks, and deflate at the strongest level
// packs it tighter than at any weaker one.
storedbitmap texture(std::optional<std::int32_t> index)
{
    return makebitmap(
        256, 256,
        [](std::uint32_t x, std::uint32_t y) {
            std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
            h ^= h >> 13;
            h *= 0xC2B2AE35u;
            h ^= h >> 16;
            const std::uint32_t shade = 40 + y * 3 / 256;
            return static_cast<std::uint8_t>(h % 256 < x ? shade : shade + 8);
        },
        0, index);
}

// A glyph: strokes of palette values over 0.
storedbitmap glyph(std::uint32_t width, std::uint32_t height, std::uint32_t flags, std::optional<std::int32_t> index)
{
    return makebitmap(
        width, height,
        [width](std::uint32_t x, std::uint32_t y) {
            return static_cast<std::uint8_t>(x == 1 || y == 2 || x + y == width ? 20 + y * 3 : 0);
        },
        flags, index, 0x55);
}

struct goldeninput {
    std::string name;  // in the directory d that the tool converts
    std::string bytes;
    std::vector<std::string> pngs;  // what each PNG written from it shows, in order (for index.txt)
};

// One tool run over a directory d holding the inputs.
struct goldenrun {
    const char* tool;
    const char* program;
    std::vector<std::string> args;  // after the path "d"
    std::vector<goldeninput> inputs;
};

std::string flagsinput(std::uint32_t flags)
{
    char name[32];
    std::snprintf(name, sizeof name, "flags-%02x.bmp", static_cast<unsigned>(flags));
    return name;
}

std::vector<goldenrun> goldenruns()
{
    std::vector<goldenrun> runs;

    // Flags on a graded-alpha palette (1976 of lushday): whether a tRNS
    // chunk is written, whether it keys out value 0 or carries the
    // palette's alpha, and the flag word in the text chunk.
    goldenrun flags{"pictconv", pictconvpath, {"lushday"}, {}};
    const struct {
        std::uint32_t flags;
        const char* what;
    } flagcases[] = {
        {0x00, "no flag: no tRNS"},
        {0x01, "BMA_TRANSPARENT: tRNS keys out value 0"},
        {0x02, "BMA_FUZZY: no tRNS"},
        {0x04, "BMA_TRANSLUCENT: tRNS from the palette's alpha"},
        {0x08, "BMA_OWNMEM: no tRNS"},
        {0x10, "BMA_ADDITIVE: tRNS from the palette's alpha"},
        {0x20, "BMA_SUBTRACTIVE: tRNS from the palette's alpha"},
        {0x40, "BMA_ALPHA88: tRNS from the palette's alpha"},
        {0x05, "BMA_TRANSPARENT and BMA_TRANSLUCENT: the palette's alpha wins"},
        {0x0A, "BMA_FUZZY and BMA_OWNMEM: named bits without tRNS"},
        {0x7F, "every named bit"},
        {0x80, "a bit without a name: no tRNS, text 128"},
    };
    for (const auto& c : flagcases) {
        char what[160];
        std::snprintf(what, sizeof what, "9x6 sprite, palette 1976, flags 0x%02X, %s", static_cast<unsigned>(c.flags),
                      c.what);
        flags.inputs.push_back({flagsinput(c.flags), pbmprecord(sprite(c.flags, 1976)), {what}});
    }
    flags.inputs.push_back({"fallback.bmp",
                            pbmprecord(sprite(BMA_TRANSPARENT, 527)),
                            {"9x6 sprite naming palette 527, which lushday lacks: palette -1 instead, flags 0x01"}});
    flags.inputs.push_back({"minus2.bmp",
                            pbmprecord(sprite(BMA_ALPHA88, -2)),
                            {"9x6 sprite, palette -2 (an alpha ramp over near-black), flags 0x40"}});
    runs.push_back(flags);

    runs.push_back({"pictconv",
                    pictconvpath,
                    {"lushday", "y"},
                    {{"forced.bmp",
                      pbmprecord(sprite(BMA_FUZZY, 506)),
                      {"9x6 sprite, palette 506, flags 0x02 and force-transparent: flags 0x03"}}}});

    runs.push_back({"pictconv",
                    pictconvpath,
                    {},
                    {{"allvalues.bmp",
                      pbmprecord(allvalues(BMA_TRANSLUCENT, 4294)),
                      {"16x16 using all 256 values, palette 4294 of the default set Shell, flags 0x04"}}}});

    runs.push_back({"fontconv",
                    fontconvpath,
                    {},
                    {{"font.pft",
                      fontfilebytes(pbmastream(
                          {pbmprecord(glyph(6, 9, 0, 5150)), pbmprecord(glyph(5, 7, BMA_TRANSPARENT, std::nullopt))})),
                      {"glyph 0: 6x9, palette 5150, flags 0x00", "glyph 1: 5x7, no palette index (-1), flags 0x01"}}}});

    runs.push_back({"packconv",
                    packconvpath,
                    {"marsday"},
                    {{"texture.pba",
                      pbmastream({pbmprecord(texture(519)),
                                  pbmprecord(makebitmap(
                                      1, 1, [](std::uint32_t, std::uint32_t) { return 7; }, BMA_TRANSPARENT, 1071))}),
                      {"256x256 dithered texture, palette 519 (two IDAT chunks)", "1x1, palette 1071, flags 0x01"}}}});

    // One bitmap per palette set, its palette -1 in full.
    const char* const sets[] = {"alienday", "aliennight", "desertday", "desertnight", "iceday",
                                "icenight", "lushday",    "lushnight", "marsday",     "marsnight",
                                "mudday",   "mudnight",   "Shell",     "badlandsday", "badlandsnight",
                                "Shelle3",  "morrowen",   "lushdaye3", "lushnighte3"};
    for (const char* set : sets)
        runs.push_back({"pictconv",
                        pictconvpath,
                        {set},
                        {{std::string("set-") + set + ".bmp",
                          pbmprecord(allvalues(0, std::nullopt)),
                          {std::string("16x16 using all 256 values of palette -1 of ") + set}}}});
    return runs;
}

// ---- comparing -------------------------------------------------------------

// The name of PNG i written from the input: pictconv replaces the extension,
// the other two number the bitmaps.
std::string pngname(const goldenrun& run, const std::string& input, std::size_t i)
{
    if (run.program == pictconvpath)
        return input.substr(0, input.rfind('.')) + ".png";
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%03zu.png", i);
    return input + suffix;
}

std::string commandline(const goldenrun& run)
{
    std::string line = std::string(run.tool) + " d";
    for (const std::string& arg : run.args)
        line += " " + (arg.empty() ? std::string("\"\"") : arg);
    return line;
}

// The first difference between the golden PNG and the one written, or ""
// when they are the same bytes.
std::string firstdifference(const fs::path& golden, const fs::path& written)
{
    const std::string want = readbytes(golden);
    const std::string got = readbytes(written);
    if (want == got)
        return "";
    const std::vector<pngchunk> a = pngchunks(golden.string());
    const std::vector<pngchunk> b = pngchunks(written.string());
    if (b.empty())
        return "the file written is not a PNG";
    std::ostringstream why;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= b.size()) {
            why << "chunk " << i << " (" << a[i].type << ") is missing";
            return why.str();
        }
        if (i >= a.size()) {
            why << "chunk " << i << " (" << b[i].type << ") is extra";
            return why.str();
        }
        if (a[i].type != b[i].type) {
            why << "chunk " << i << " is " << b[i].type << ", expected " << a[i].type;
            return why.str();
        }
        if (a[i].data == b[i].data)
            continue;
        std::size_t at = 0;
        while (at < a[i].data.size() && at < b[i].data.size() && a[i].data[at] == b[i].data[at])
            ++at;
        why << "chunk " << i << " (" << a[i].type << ") differs from byte " << at << " of its data ("
            << b[i].data.size() << " bytes, expected " << a[i].data.size() << "; the file " << got.size()
            << " bytes, expected " << want.size() << ")";
        if (a[i].type == "IDAT") {
            decodedpng da = decodepng(golden.string());
            decodedpng db = decodepng(written.string());
            if (da.ok && db.ok && da.pixels == db.pixels && da.plte == db.plte)
                why << "; the pixels decode the same, so the compressed stream changed: the compression settings, "
                       "or the zlib the tools use";
        }
        return why.str();
    }
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    why << "the chunks are equal but the files differ from byte " << at << " (" << got.size() << " bytes, expected "
        << want.size() << ")";
    return why.str();
}

// The golden folder's PNG files.
std::set<std::string> goldenpngs()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(goldendir))
        if (entry.path().extension() == ".png")
            names.insert(entry.path().filename().string());
    return names;
}

TEST(golden, everypngisthebytesexpected)
{
    std::string index = "# The golden PNG files, each with the run that writes it and its input\n"
                        "# (made in tests/golden_test.cpp).  Written by `make golden`.\n";
    std::set<std::string> produced;
    for (const goldenrun& run : goldenruns()) {
        const std::string command = commandline(run);
        SCOPED_TRACE(command);
        tempdir root;
        std::set<std::string> inputs;
        for (const goldeninput& input : run.inputs) {
            root.write("d/" + input.name, input.bytes);
            inputs.insert(input.name);
        }
        std::vector<std::string> args{"d"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        toolrun result = runtool(run.program, args, root.str());
        ASSERT_EQ(result.status, 0) << result.out;

        std::set<std::string> due = inputs;
        for (const goldeninput& input : run.inputs)
            for (std::size_t i = 0; i < input.pngs.size(); ++i) {
                const std::string name = pngname(run, input.name, i);
                due.insert(name);
                produced.insert(name);
                index += name + "  " + command + "  " + input.pngs[i] + "\n";
                const fs::path written = root.path() / "d" / name;
                if (!fs::exists(written)) {
                    ADD_FAILURE() << command << " wrote no " << name << "\n" << result.out;
                    continue;
                }
                if (regenerating()) {
                    fs::copy_file(written, goldendir / name, fs::copy_options::overwrite_existing);
                    continue;
                }
                if (!fs::exists(goldendir / name)) {
                    ADD_FAILURE() << name << " (" << command << ") has no golden file in " << goldendir;
                    continue;
                }
                const std::string difference = firstdifference(goldendir / name, written);
                if (!difference.empty())
                    ADD_FAILURE() << name << " (" << command << ", " << input.pngs[i]
                                  << ") is not the golden file: " << difference;
            }
        EXPECT_EQ(treefiles((root.path() / "d").string()), due) << command << " wrote other files\n" << result.out;
    }

    if (regenerating()) {
        for (const std::string& name : goldenpngs())
            if (!produced.count(name))
                fs::remove(goldendir / name);
        writetext(goldendir / "index.txt", index);
        std::printf("wrote %zu PNG files and index.txt to %s\n", produced.size(), goldendir.c_str());
        return;
    }
    for (const std::string& name : goldenpngs())
        EXPECT_TRUE(produced.count(name)) << "the golden file " << name << " is written by no run any more";
    EXPECT_EQ(readbytes(goldendir / "index.txt"), index) << "index.txt is out of step with the runs";
}

// ---- the palette table -----------------------------------------------------

// A palette as hashed: its 1,024 colour bytes, then its index and kind as
// little-endian 32-bit words.
std::string palettebytes(const palette& p)
{
    std::string bytes(reinterpret_cast<const char*>(&p.colors[0][0]), sizeof p.colors);
    bytes += le32(static_cast<std::uint32_t>(p.index));
    bytes += le32(p.kind);
    return bytes;
}

// The lines of palettes.txt: one per palette, then one for the whole table
// (each set's name and count, then its palettes, in table order).
std::vector<std::string> palettelines()
{
    std::vector<std::string> lines;
    std::string table;
    for (const pplset& set : pplsets) {
        table += set.name;
        table += '\0';
        table += le32(static_cast<std::uint32_t>(*set.count));
        for (std::int32_t i = 0; i < *set.count; ++i) {
            const palette& p = set.palettes[i];
            std::string bytes = palettebytes(p);
            table += bytes;
            lines.push_back(std::string(set.name) + " " + std::to_string(i) + " index " + std::to_string(p.index) +
                            " kind " + std::to_string(p.kind) + " " + sha256hex(bytes));
        }
    }
    lines.push_back("table " + std::to_string(pplsetcount) + " sets " + sha256hex(table));
    return lines;
}

TEST(golden, everypalettecolouristhecolourexpected)
{
    const fs::path path = goldendir / "palettes.txt";
    const std::vector<std::string> got = palettelines();
    if (regenerating()) {
        std::string text = "# SHA-256 of every built-in palette: its 256 colours (red, green, blue, alpha\n"
                           "# bytes), then its index and kind as 32-bit little-endian words; a line per\n"
                           "# palette (set, position, index, kind, digest), then one of the whole table\n"
                           "# (each set's name, a 0 byte, its count, its palettes).  Written by `make golden`.\n";
        for (const std::string& line : got)
            text += line + "\n";
        writetext(path, text);
        return;
    }
    std::vector<std::string> want;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            want.push_back(line);
    ASSERT_FALSE(want.empty()) << "no palette digests in " << path;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "(nothing)";
        const std::string g = i < got.size() ? got[i] : "(nothing)";
        EXPECT_EQ(g, w) << w.substr(0, w.rfind(' '))
                        << " is not as palettes.txt has it: its colours, index or kind changed, or the table's order";
    }
}

}  // namespace
