/*
 * Checks the PNG writer by building bitmaps in memory, writing them to a temporary directory with
 * the console output captured, and decoding the files again. A test usually gets its palette
 * through shell(), calls write(), compares the captured lines, then passes the decoded file to
 * expectvalid() before looking at its own details. Expected palettes and indices rest on one rule:
 * a pixel value gets the next free index when it first appears, reading row by row. The
 * forceTransparent switch, the file-size limit and the SIGXFSZ handler belong to the whole
 * process, so two small guard classes put them back when a scope ends.
 */
#include "pngexport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consolecapture.h"
#include "memimage.h"
#include "palette.h"
#include "pngdecode.h"
#include "settings.h"
#include "tempdir.h"

namespace {

// Pseudo-random pixels that deflate cannot squeeze much.
rowlist noise(std::uint32_t width, std::uint32_t height)
{
    rowlist rows(height, std::vector<std::uint8_t>(width));
    // The seed is fixed, so equal sizes give equal pixels on every run and a failure can be
    // repeated.
    std::uint32_t x = 12345;
    for (auto& row : rows)
        for (auto& v : row) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after very short cycles (bit 0 just
            // alternates), which deflate would exploit. Bits 16 to 23 have much longer periods.
            v = static_cast<std::uint8_t>(x >> 16);
        }
    return rows;
}

using output = consoletext;

output write(const std::string& path, bitmap& image, const char* set = "Shell")
{
    return consoleof([&] { writepng(path.c_str(), image, set); });
}

// Fetches a palette of the Shell set and drops what the lookup prints. Callers assert that the
// result is not null before they go on, since the expected colours are read through it.
const palette* shell(std::int32_t index)
{
    const palette* pal = nullptr;
    stdoutof([&] { pal = pal::getglobalpal(index, "Shell"); });
    return pal;
}

std::string lastline(const std::string& out)
{
    // The search starts at the second last character so that the newline ending the text is not
    // the one found. For "a\nb\n" it starts at 2, finds the newline at 1 and the result is "b\n",
    // newline included. Texts shorter than two characters are returned whole, because size() - 2
    // would wrap around.
    std::size_t start = out.size() < 2 ? std::string::npos : out.rfind('\n', out.size() - 2);
    return start == std::string::npos ? out : out.substr(start + 1);
}

std::string chunktypes(const std::vector<pngchunk>& chunks)
{
    std::string types;
    for (const pngchunk& c : chunks) {
        // The length test must come first, as size() - 4 would wrap for an empty string. Only the
        // last name is compared, so an IDAT that follows some other chunk is listed again and
        // shows up as a wrong order.
        if (c.type == "IDAT" && types.size() >= 4 && types.compare(types.size() - 4, 4, "IDAT") == 0)
            continue;  // a run of IDAT chunks reads as one
        types += (types.empty() ? "" : " ") + c.type;
    }
    return types;
}

// Builds the PLTE bytes expected for the given pixel values, in their order: red, green and blue
// only, so {5, 0, 7} gives 9 bytes. The fourth byte of a palette entry is its alpha and is
// compared with tRNS instead.
std::vector<std::uint8_t> colours(const palette& pal, const std::vector<std::uint8_t>& values)
{
    std::vector<std::uint8_t> plte;
    for (std::uint8_t v : values)
        for (int k = 0; k < 3; ++k)
            plte.push_back(pal.colors[v][k]);
    return plte;
}

// What every file the writer finishes must be: decodable, accepted by
// pngcheck, every CRC right, and nothing behind IEND.
void expectvalid(const std::string& path, const decodedpng& png)
{
    EXPECT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(pngcheckok(path));
    // The PNG signature takes 8 bytes.
    std::size_t total = 8;
    for (const pngchunk& c : pngchunks(path)) {
        EXPECT_TRUE(c.crcok) << c.type;
        // Around its data a chunk has a 4-byte length, a 4-byte type and a 4-byte CRC, so an IHDR
        // with 13 bytes of data counts 25. The sum can equal the file size only if no bytes are
        // left over.
        total += 12 + c.data.size();
    }
    EXPECT_EQ(total, std::filesystem::file_size(path));
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every name in the directory, temporary files included.
std::set<std::string> names(const tempdir& dir)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        found.insert(entry.path().filename().string());
    return found;
}

// Lowers this process's file-size limit for a scope; the signal that
// exceeding it would raise is ignored, so writes fail with EFBIG instead.
class filesizelimit {
public:
    explicit filesizelimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, because an unprivileged process
        // could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        // The signal is ignored before the limit drops and its handler comes back only after the
        // limit is lifted. In any other order there would be a moment when a write past the limit
        // could kill the test process.
        oldsignal_ = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~filesizelimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldsignal_);
    }
    // A copy would restore the limit and the handler a second time, perhaps in the middle of
    // another guard's scope.
    filesizelimit(const filesizelimit&) = delete;
    filesizelimit& operator=(const filesizelimit&) = delete;

private:
    struct rlimit old_;
    sighandler_t oldsignal_;
};

// Switches the global forceTransparent on for a scope, and off again even when a failed ASSERT
// leaves the test early. The destructor sets false rather than the earlier value, so these guards
// must not be nested.
class forcetransparent {
public:
    explicit forcetransparent(bool on) { forceTransparent = on; }
    ~forcetransparent() { forceTransparent = false; }
};

TEST(writepng, workedexample)
{
    const palette* pal = shell(-1);
    ASSERT_NE(pal, nullptr) << "the Shell palette set is missing";
    tempdir dir;
    std::string path = (dir.path() / "a.png").string();
    // Read row by row, 5 appears first and gets index 0, then 0 gets index 1 and 7 gets index 2.
    // The rows therefore become 0 0 1 and 2 1 0, and the transparent entry is the one at index 1,
    // where the value 0 went.
    bitmap image = memimage(3, {{5, 5, 0}, {7, 0, 5}}, BMA_TRANSPARENT);
    output o = write(path, image);

    EXPECT_EQ(lastline(o.out), "Bitmap Flags = BMA_TRANSPARENT \n");
    EXPECT_EQ(o.err, "");
    decodedpng png = decodepng(path);
    expectvalid(path, png);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.plte, colours(*pal, {5, 0, 7}));
    EXPECT_EQ(png.trns, (std::vector<std::uint8_t>{255, 0, 255}));
    EXPECT_EQ(png.pixels, (std::vector<std::uint8_t>{0, 0, 1, 2, 1, 0}));

    std::vector<pngchunk> chunks = pngchunks(path);
    ASSERT_EQ(chunktypes(chunks), "IHDR PLTE tRNS tEXt IDAT IEND");
    // Width 3, height 2, bit depth 8, colour type 3 (indexed), then zero for compression, filter
    // and interlacing. The length 13 is given because the string would otherwise end at its first
    // zero byte.
    EXPECT_EQ(chunks[0].data, std::string("\0\0\0\3\0\0\0\2\x08\x03\0\0\0", 13));
    EXPECT_EQ(chunks[1].data.size(), 9u);
    EXPECT_EQ(chunks[2].data.size(), 3u);
    // The keyword's 11 characters, a zero byte and one digit make 13. The literal is split because
    // "\01" would be read as a single octal escape.
    EXPECT_EQ(chunks[3].data, std::string("nolvar_attr\0"
                                          "1",
                                          13));
    EXPECT_EQ(chunks.back().data, "");
}

TEST(writepng, onepixelwithoutflags)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    std::string path = (dir.path() / "one.png").string();
    bitmap image = memimage(1, {{9}});
    write(path, image);
    std::vector<pngchunk> chunks = pngchunks(path);
    ASSERT_EQ(chunktypes(chunks), "IHDR PLTE tEXt IDAT IEND");
    EXPECT_EQ(chunks[0].data, std::string("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13));
    EXPECT_EQ(chunks[1].data.size(), 3u);
    EXPECT_EQ(chunks[2].data, std::string("nolvar_attr\0"
                                          "0",
                                          13));
    // chunktypes() folds a run of IDATs into one name, so the count is what shows that there is
    // exactly one.
    EXPECT_EQ(chunks.size(), 5u);
    expectvalid(path, decodepng(path));
}

// Which tRNS table is expected: none at all, key with 0 for the pixel value 0 and 255 for the
// others, or own with the alpha bytes of the palette itself.
enum class alpha { none, key, own };

struct flagcase {
    std::uint32_t flags;
    const char* names;  // the flags line after "Bitmap Flags = "
    const char* text;
    alpha rule;
};

// Translucent, additive, subtractive or alpha88 selects the palette's own alpha and wins over the
// transparent key, as 0x05 shows. Bits without a name are not printed but stay in the text: 100000
// is 0x186A0, whose only named bit is 0x20. The text is an unsigned decimal, so all bits set reads
// 4294967295 and not -1.
const flagcase flagcases[] = {
    {0x00, "", "0", alpha::none},
    {0x02, "BMA_FUZZY ", "2", alpha::none},
    {0x08, "BMA_OWNMEM ", "8", alpha::none},
    {0x0A, "BMA_FUZZY BMA_OWNMEM ", "10", alpha::none},
    {0x80, "", "128", alpha::none},
    {0x01, "BMA_TRANSPARENT ", "1", alpha::key},
    {0x83, "BMA_TRANSPARENT BMA_FUZZY ", "131", alpha::key},
    {0x04, "BMA_TRANSLUCENT ", "4", alpha::own},
    {0x05, "BMA_TRANSPARENT BMA_TRANSLUCENT ", "5", alpha::own},
    {0x10, "BMA_ADDITIVE ", "16", alpha::own},
    {0x20, "BMA_SUBTRACTIVE ", "32", alpha::own},
    {0x40, "BMA_ALPHA88 ", "64", alpha::own},
    {0x7F,
     "BMA_TRANSPARENT BMA_FUZZY BMA_TRANSLUCENT BMA_OWNMEM BMA_ADDITIVE BMA_SUBTRACTIVE "
     "BMA_ALPHA88 ",
     "127", alpha::own},
    {100000, "BMA_SUBTRACTIVE ", "100000", alpha::own},
    {0xFFFFFFFF,
     "BMA_TRANSPARENT BMA_FUZZY BMA_TRANSLUCENT BMA_OWNMEM BMA_ADDITIVE BMA_SUBTRACTIVE "
     "BMA_ALPHA88 ",
     "4294967295", alpha::own},
};

TEST(writepng, flagsdecidelinetextandtransparency)
{
    // The index -2 palette has graded alpha, so its own alpha tells from a key.
    const palette* pal = shell(-2);
    ASSERT_NE(pal, nullptr);
    tempdir dir;
    for (const flagcase& c : flagcases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        std::string path = (dir.path() / (std::string(c.text) + ".png")).string();
        // The bitmap has to use palette -2 as well, since pal supplies the expected colours and
        // alpha. The values 200, 0 and 1 get the indices 0, 1 and 2, so a key gives 255, 0, 255.
        bitmap image = memimage(3, {{200, 0, 1}, {1, 0, 200}}, c.flags, -2);
        output o = write(path, image);
        EXPECT_EQ(lastline(o.out), std::string("Bitmap Flags = ") + c.names + "\n");

        decodedpng png = decodepng(path);
        expectvalid(path, png);
        ASSERT_EQ(png.texts.size(), 1u);
        EXPECT_EQ(png.texts[0].first, "nolvar_attr");
        EXPECT_EQ(png.texts[0].second, c.text);
        EXPECT_EQ(png.plte, colours(*pal, {200, 0, 1}));
        EXPECT_EQ(png.pixels, (std::vector<std::uint8_t>{0, 1, 2, 2, 1, 0}));
        EXPECT_EQ(png.hastrns, c.rule != alpha::none);
        if (c.rule == alpha::key) {
            EXPECT_EQ(png.trns, (std::vector<std::uint8_t>{255, 0, 255}));
        } else if (c.rule == alpha::own) {
            EXPECT_EQ(png.trns, (std::vector<std::uint8_t>{pal->colors[200][3], pal->colors[0][3], pal->colors[1][3]}));
        }
        EXPECT_EQ(chunktypes(pngchunks(path)),
                  c.rule == alpha::none ? "IHDR PLTE tEXt IDAT IEND" : "IHDR PLTE tRNS tEXt IDAT IEND");
    }
}

TEST(writepng, forcetransparentaddsthetransparentflag)
{
    ASSERT_NE(shell(-1), nullptr);
    forcetransparent on(true);
    tempdir dir;
    std::string path = (dir.path() / "f.png").string();
    // The bitmap itself has no flags, so the transparent bit in the printed line, in the tRNS
    // chunk and in the text "1" can come only from the switch.
    bitmap image = memimage(2, {{3, 0}});
    output o = write(path, image);
    EXPECT_EQ(lastline(o.out), "Bitmap Flags = BMA_TRANSPARENT \n");
    decodedpng png = decodepng(path);
    expectvalid(path, png);
    EXPECT_EQ(png.trns, (std::vector<std::uint8_t>{255, 0}));
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_EQ(png.texts[0].second, "1");
}

struct contentcase {
    const char* name;
    std::uint32_t width;
    rowlist rows;
    std::uint32_t flags;
    // Fill byte handed to memimage for the row padding. The case that sets 99 has no such pixel,
    // so a 99 in the palette would mean that padding was read as picture.
    std::uint8_t pad;
    // Pixel values in the order of their first appearance, which is the expected order of the
    // palette.
    std::vector<std::uint8_t> used;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> trns;  // empty: no tRNS chunk
};

contentcase all256()
{
    contentcase c{"all 256 values", 16, {}, 0, 0, {}, {}, {}};
    for (int r = 0; r < 16; ++r) {
        std::vector<std::uint8_t> row;
        for (int col = 0; col < 16; ++col) {
            int i = r * 16 + col;
            // As 7 is odd, i * 7 + 3 modulo 256 takes each value exactly once: 0 gives 3, 36 gives
            // 255, 37 gives 6. Every pixel thus brings a new value, and pixel i must get index i.
            row.push_back(static_cast<std::uint8_t>(i * 7 + 3));
            c.used.push_back(static_cast<std::uint8_t>(i * 7 + 3));
            c.pixels.push_back(static_cast<std::uint8_t>(i));
        }
        c.rows.push_back(row);
    }
    return c;
}

TEST(writepng, paletteholdsexactlytheusedvalues)
{
    const palette* pal = shell(-1);
    ASSERT_NE(pal, nullptr);
    const contentcase cases[] = {
        {"first appearance",
         3,
         {{200, 9, 0}, {0, 9, 200}},
         BMA_TRANSPARENT,
         0,
         {200, 9, 0},
         {0, 1, 2, 2, 1, 0},
         {255, 255, 0}},
        {"padding never used",
         5,
         {{1, 2, 3, 2, 1}, {3, 3, 3, 3, 3}},
         0,
         99,
         {1, 2, 3},
         {0, 1, 2, 1, 0, 2, 2, 2, 2, 2},
         {}},
        {"single value",
         4,
         {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}},
         BMA_TRANSPARENT,
         0,
         {7},
         std::vector<std::uint8_t>(12, 0),
         {255}},
        {"single value 0", 2, {{0, 0}}, BMA_TRANSPARENT, 0, {0}, {0, 0}, {0}},
        all256(),
    };
    tempdir dir;
    for (const contentcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir.path() / (std::string(c.name) + ".png")).string();
        bitmap image = memimage(c.width, c.rows, c.flags, -1, c.pad);
        write(path, image);
        decodedpng png = decodepng(path);
        expectvalid(path, png);
        EXPECT_EQ(png.plte, colours(*pal, c.used));
        EXPECT_EQ(png.pixels, c.pixels);
        EXPECT_EQ(png.hastrns, !c.trns.empty());
        EXPECT_EQ(png.trns, c.trns);
    }
}

TEST(writepng, largeimagesplitsidatat8192bytes)
{
    const palette* pal = shell(-1);
    ASSERT_NE(pal, nullptr);
    tempdir dir;
    std::string path = (dir.path() / "big.png").string();
    rowlist rows = noise(301, 257);
    bitmap image = memimage(301, rows);
    write(path, image);

    decodedpng png = decodepng(path);
    expectvalid(path, png);
    std::vector<std::uint8_t> used;
    std::map<std::uint8_t, std::uint8_t> position;
    std::vector<std::uint8_t> pixels;
    for (const auto& row : rows)
        for (std::uint8_t v : row) {
            if (!position.count(v)) {
                // The size is read before the value is added, so it is at most 255 and fits the
                // byte even when all 256 values occur.
                position[v] = static_cast<std::uint8_t>(used.size());
                used.push_back(v);
            }
            pixels.push_back(position[v]);
        }
    EXPECT_EQ(png.plte, colours(*pal, used));
    EXPECT_EQ(png.pixels, pixels);

    std::vector<std::size_t> idat;
    for (const pngchunk& c : pngchunks(path))
        if (c.type == "IDAT")
            idat.push_back(c.data.size());
    // With fewer chunks the loop below would have little or nothing to compare. The last chunk is
    // checked apart, because it holds whatever remains.
    ASSERT_GE(idat.size(), 3u);
    for (std::size_t i = 0; i + 1 < idat.size(); ++i)
        EXPECT_EQ(idat[i], 8192u) << "IDAT " << i;
    EXPECT_GT(idat.back(), 0u);
    EXPECT_LE(idat.back(), 8192u);
}

TEST(writepng, replacesanexistingfile)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    // The old file is far longer than the new PNG, so overwriting it without truncation would
    // leave bytes behind IEND, which expectvalid() finds by the file size.
    dir.write("old.png", std::string(50000, 'x'));
    std::string path = (dir.path() / "old.png").string();
    bitmap image = memimage(2, {{1, 2}, {2, 1}});
    write(path, image);
    expectvalid(path, decodepng(path));
}

TEST(writepng, unopenablepathprintsonlytheopenfailure)
{
    forcetransparent on(true);
    tempdir dir;
    std::string path = (dir.path() / "missing" / "a.png").string();
    bitmap image = memimage(2, {{1, 2}}, BMA_FUZZY);
    output o = write(path, image);
    EXPECT_EQ(o.out, "unable to open " + path + " (w+b)!\n");
    // The forced transparent flag must not have reached the caller's bitmap when the open fails.
    // The exact match of the output above also rules out a flags line.
    EXPECT_EQ(image.flags, BMA_FUZZY);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(writepng, unknownsetnamewritesnothing)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    std::string path = (dir.path() / "u.png").string();
    bitmap image = memimage(2, {{1, 2}});
    output o = write(path, image, "nosuchset");
    EXPECT_EQ(o.out, "pal::getglobalpal: UNABLE TO FIND PPLSET nosuchset\n");
    EXPECT_TRUE(names(dir).empty());
    // An existing PNG at the name is left as it was.
    dir.write("u.png", "an earlier PNG");
    write(path, image, "nosuchset");
    EXPECT_EQ(slurp(path), "an earlier PNG");
    EXPECT_EQ(names(dir), (std::set<std::string>{"u.png"}));

    // The same bitmap is written with the right set name, to show that the failure spoiled neither
    // it nor the writer.
    std::string next = (dir.path() / "next.png").string();
    write(next, image);
    expectvalid(next, decodepng(next));
}

// The library's error is said once: one "libpng error: " line, beside no
// more than its warnings.
void expectonelibpngerror(const std::string& err)
{
    std::istringstream lines(err);
    int errors = 0;
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that does not scan the line.
        if (line.rfind("libpng error: ", 0) == 0)
            ++errors;
        else
            EXPECT_EQ(line.rfind("libpng warning: ", 0), 0u) << "not a line of the library: " << line;
    }
    EXPECT_EQ(errors, 1) << "a PNG the library refuses or cannot finish gives exactly one \"libpng error\" line:\n"
                         << err;
}

struct refusedcase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // Given apart from the dimensions, because zero width with the largest height needs no pixels,
    // while a picture one pixel wide needs 4 bytes a row.
    std::size_t bytes;  // pixel buffer size
};

TEST(writepng, refuseddimensionsleavenofileandthenextbitmapisfine)
{
    ASSERT_NE(shell(-1), nullptr);
    const refusedcase cases[] = {
        // A rows table for this one would be four billion pointers.
        {"zero width, height 0xFFFFFFFF", 0, 0xFFFFFFFFu, 0},
        {"zero width", 0, 4, 0},
        {"zero height", 4, 0, 0},
        {"height 1000001", 1, 1000001, 4 * std::size_t{1000001}},
        {"width 1000001", 1000001, 1, 1000004},
    };
    tempdir dir;
    for (const refusedcase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir.path() / "refused.png").string();
        bitmap image;
        image.width = c.width;
        image.height = c.height;
        // Rows are padded to a multiple of 4 bytes: width 1 gives 4 and width 1000001 gives
        // 1000004.
        image.stride = (c.width + 3) & ~3u;
        image.flags = BMA_TRANSPARENT;
        // The extra byte keeps the buffer from being empty when a dimension is zero, and the
        // parentheses fill it with zeros.
        image.pixels.reset(new std::uint8_t[c.bytes + 1]());
        output o = write(path, image);
        EXPECT_EQ(lastline(o.out), "Bitmap Flags = BMA_TRANSPARENT \n");
        expectonelibpngerror(o.err);
        EXPECT_FALSE(std::filesystem::exists(path));

        // A good bitmap follows each refusal, since an error that left something behind in the
        // writer would show only in the next picture.
        std::string next = (dir.path() / "next.png").string();
        bitmap fine = memimage(2, {{1, 2}, {3, 4}});
        write(next, fine);
        expectvalid(next, decodepng(next));
    }
}

TEST(writepng, limitsthemselvespass)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    for (auto [width, height] : {std::pair<std::uint32_t, std::uint32_t>{1000000, 1}, {1, 1000000}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        std::string path = (dir.path() / "edge.png").string();
        bitmap image;
        image.width = width;
        image.height = height;
        image.stride = (width + 3) & ~3u;
        image.pixels.reset(new std::uint8_t[std::size_t{image.stride} * height]());
        // One 5 before all the zeros makes the first index 0 and the next 1. In the tall picture
        // the second pixel is in the second row, at byte 4 of the buffer, so a wrong stride in the
        // first step would read padding.
        image.pixels[0] = 5;
        output o = write(path, image);
        EXPECT_EQ(o.err, "");
        decodedpng png = decodepng(path);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        EXPECT_EQ(png.pixels[0], 0);
        EXPECT_EQ(png.pixels[1], 1);
    }
}

// A file-size limit stands in for a full disk: the write fails, the library
// says so, the PNG that stood at the name stays as it was and no temporary
// file is left.  Small files fail only when the stream is flushed, big ones
// on the way already.
TEST(writepng, fulldiskisawriteerrorandkeepstheoldfile)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    bitmap small = memimage(2, {{1, 2}});
    bitmap big = memimage(301, noise(301, 257));
    const std::string old(300, 'o');
    for (bitmap* image : {&small, &big}) {
        SCOPED_TRACE(image->width);
        // Written again for each bitmap, because the round before ended with a finished PNG at
        // this name, and before the limit, because 300 bytes would not fit under 20.
        dir.write("old.png", old);
        std::string path = (dir.path() / "old.png").string();
        output o;
        {
            // The signature and IHDR alone take 33 bytes, so 20 is too little for any PNG. The
            // noise needs several IDAT chunks of 8192 bytes, so the big one runs out partway. The
            // scope closes before the checks, which leaves them and the second write without a
            // limit.
            filesizelimit limit(image == &small ? 20 : 8192);
            o = write(path, *image);
        }
        expectonelibpngerror(o.err);
        EXPECT_EQ(slurp(path), old);
        EXPECT_EQ(names(dir), (std::set<std::string>{"old.png"}));

        write(path, *image);
        expectvalid(path, decodepng(path));
    }
}

// Only a regular file that may be written is replaced; whatever else stands
// at the name is refused with the open failure line and left alone.
TEST(writepng, refusesoutputnamesthatarenotwritablefiles)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    dir.write("target", "the link's target");
    dir.write("readonly.png", "read-only");
    // Renaming over a file needs write permission on its directory, not on the file, so the file's
    // own mode is a case of its own.
    std::filesystem::permissions(dir.path() / "readonly.png", std::filesystem::perms::owner_read);
    std::filesystem::create_symlink("target", dir.path() / "link.png");
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling.png");
    std::filesystem::create_directory(dir.path() / "dir.png");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.png").c_str(), 0644), 0);
    // Taken once all the entries exist. Comparing with it afterwards shows both that nothing was
    // removed and that no temporary file stayed.
    const std::set<std::string> before = names(dir);
    const char* refused[] = {"link.png", "dangling.png", "dir.png", "fifo.png", "readonly.png", "/dev/null"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        std::string path = name[0] == '/' ? name : (dir.path() / name).string();
        bitmap image = memimage(2, {{1, 2}});
        output o = write(path, image);
        EXPECT_EQ(o.out, "unable to open " + path + " (w+b)!\n");
    }
    EXPECT_EQ(names(dir), before);
    EXPECT_EQ(slurp((dir.path() / "target").string()), "the link's target");
    EXPECT_EQ(slurp((dir.path() / "readonly.png").string()), "read-only");
    // Opening a dangling link for writing would create the file it points to.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
}

// The room reserved for a PNG is never too small, whatever its pixels:
// pixels deflate cannot shrink, all 256 colours with their transparency
// table, at sizes on both sides of where libpng narrows its window, and a
// row long enough to make many IDAT chunks.
TEST(pngencode, thepngsizeboundholdsforpixelsthatdonotcompress)
{
    ASSERT_NE(shell(-1), nullptr);
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1},     {5, 3},     {16, 16},   {127, 128},
                                                             {128, 129}, {300, 257}, {70000, 1}, {1, 20000}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        rowlist rows = noise(width, height);
        // Puts the value 0 into the pictures too small for the loop below. In the larger ones the
        // first 256 pixels, counted across rows, become 0 to 255: at 16 x 16 the value 255 lands
        // in the last column of the last row.
        rows[0][0] = 0;
        if (width * height >= 256)
            for (std::uint32_t v = 0; v < 256; ++v)
                rows[v / width][v % width] = static_cast<std::uint8_t>(v);
        // The translucent flag selects the palette's own alpha, which adds a tRNS entry for each
        // colour used.
        bitmap image = memimage(width, rows, BMA_TRANSLUCENT);
        encodedpng result;
        encodepng(image, "Shell", result);
        // An encoding that broke off would be short and pass the size check for nothing, so it
        // must be whole first.
        ASSERT_TRUE(result.whole);
        EXPECT_LE(result.bytes.size(), pngsizebound(width, height));
    }
}

// A hard link at the output name loses its name to the new file; the other
// names of the old file keep their content.
TEST(writepng, replacesahardlinkedoutputbyname)
{
    ASSERT_NE(shell(-1), nullptr);
    tempdir dir;
    dir.write("input.pft", "font bytes");
    // Both names now mean one file, so writing into out.png in place would change input.pft too.
    // The test passes only if the name is given to a new file.
    std::filesystem::create_hard_link(dir.path() / "input.pft", dir.path() / "out.png");
    std::string path = (dir.path() / "out.png").string();
    bitmap image = memimage(2, {{1, 2}});
    write(path, image);
    expectvalid(path, decodepng(path));
    EXPECT_EQ(slurp((dir.path() / "input.pft").string()), "font bytes");
}

}  // namespace
