// Reading PNGs of every colour type, depth and interlacing into RGBA, and
// the refusals of what is not a whole PNG.
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pngread.h"

namespace {

struct written {
    int colortype;
    int bitdepth;
    bool interlaced;
    // Samples of each pixel, each in 0..(1 << bitdepth) - 1 (or a palette index).
    std::vector<std::vector<unsigned>> pixels;
    std::vector<png_color> plte;
    std::vector<png_byte> trns;
    bool greytrns = false;  // a tRNS chunk giving grey value 0 as transparent
};

void appendbytes(png_structp png, png_bytep data, std::size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void flushnothing(png_structp) {}

// A PNG of one row of the given pixels.
std::string encode(const written& w)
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
    auto width = static_cast<png_uint_32>(w.pixels.size());
    png_set_IHDR(png, info, width, 1, w.bitdepth, w.colortype,
                 w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!w.plte.empty())
        png_set_PLTE(png, info, w.plte.data(), static_cast<int>(w.plte.size()));
    png_color_16 transparentgrey = {};
    if (!w.trns.empty())
        png_set_tRNS(png, info, w.trns.data(), static_cast<int>(w.trns.size()), nullptr);
    if (w.greytrns)
        png_set_tRNS(png, info, nullptr, 1, &transparentgrey);
    png_write_info(png, info);
    // Samples packed big-endian at the file's depth, as the format stores them.
    std::vector<png_byte> row;
    unsigned bitsused = 0;
    for (const auto& pixel : w.pixels)
        for (unsigned sample : pixel) {
            if (w.bitdepth == 16) {
                row.push_back(static_cast<png_byte>(sample >> 8));
                row.push_back(static_cast<png_byte>(sample));
                continue;
            }
            if (bitsused % 8 == 0)
                row.push_back(0);
            row.back() |= static_cast<png_byte>(sample << (8 - w.bitdepth - bitsused % 8));
            bitsused += w.bitdepth;
        }
    png_bytep rows[] = {row.data()};
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

using rgba = std::vector<unsigned>;

struct readcase {
    const char* name;
    written file;
    std::vector<rgba> expected;
    bool hasalpha;
};

class pngreadtypes : public testing::TestWithParam<readcase> {};

TEST_P(pngreadtypes, givesthestoredvaluesasrgba)
{
    const readcase& c = GetParam();
    std::string bytes = encode(c.file);
    pngio::rgbaimage image;
    pngio::decodeoutcome outcome = pngio::decode(bytes.data(), bytes.size(), {}, image);
    ASSERT_TRUE(outcome) << outcome.describe();
    ASSERT_EQ(image.width, c.expected.size());
    ASSERT_EQ(image.height, 1u);
    EXPECT_EQ(image.hasalpha, c.hasalpha);
    for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint8_t* p = image.pixel(x, 0);
        EXPECT_EQ((rgba{p[0], p[1], p[2], p[3]}), c.expected[x]) << "pixel " << x;
    }

    // A sink that takes indices gets an indexed picture's rows as indices
    // that its table turns into the same colours, and any other picture's
    // rows as RGBA.
    struct indexsink : pngio::rowsink {
        const pngio::rgbaimage* image = nullptr;
        std::vector<rgba> pixels;
        bool indexed = false;
        void row(std::uint32_t, const std::uint8_t* p) noexcept override
        {
            for (std::uint32_t x = 0; x < image->width; ++x, p += 4)
                pixels.push_back({p[0], p[1], p[2], p[3]});
        }
        bool takesindices() const noexcept override { return true; }
        void indexrow(std::uint32_t, const std::uint8_t* indices) noexcept override
        {
            indexed = true;
            for (std::uint32_t x = 0; x < image->width; ++x) {
                const std::uint8_t* p = image->table[indices[x]];
                pixels.push_back({p[0], p[1], p[2], p[3]});
            }
        }
    } sink;
    pngio::rgbaimage rows;
    sink.image = &rows;
    outcome = pngio::decoderows(bytes.data(), bytes.size(), {}, rows, sink);
    ASSERT_TRUE(outcome) << outcome.describe();
    EXPECT_EQ(sink.indexed, c.file.colortype == PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(rows.indexrows, sink.indexed);
    EXPECT_EQ(sink.pixels, c.expected);
}

const png_color threecolours[] = {{10, 20, 30}, {200, 100, 0}, {1, 2, 3}};

INSTANTIATE_TEST_SUITE_P(
    everykind, pngreadtypes,
    testing::Values(
        readcase{"palette8", {PNG_COLOR_TYPE_PALETTE, 8, false, {{2}, {0}, {1}}, {threecolours, threecolours + 3}, {}},
                 {{1, 2, 3, 255}, {10, 20, 30, 255}, {200, 100, 0, 255}}, false},
        readcase{"palette2shorttrns",
                 {PNG_COLOR_TYPE_PALETTE, 2, false, {{0}, {1}, {2}}, {threecolours, threecolours + 3}, {7}},
                 {{10, 20, 30, 7}, {200, 100, 0, 255}, {1, 2, 3, 255}}, true},
        readcase{"palette4interlaced",
                 {PNG_COLOR_TYPE_PALETTE, 4, true, {{1}, {2}, {0}, {1}, {1}, {2}, {0}, {0}, {2}}, {threecolours, threecolours + 3},
                  {0, 128}},
                 {{200, 100, 0, 128}, {1, 2, 3, 255}, {10, 20, 30, 0}, {200, 100, 0, 128}, {200, 100, 0, 128},
                  {1, 2, 3, 255}, {10, 20, 30, 0}, {10, 20, 30, 0}, {1, 2, 3, 255}}, true},
        // An index beyond the PLTE shows as opaque black.
        readcase{"palette8beyondplte", {PNG_COLOR_TYPE_PALETTE, 8, false, {{1}, {200}}, {threecolours, threecolours + 3}, {}},
                 {{200, 100, 0, 255}, {0, 0, 0, 255}}, false},
        readcase{"grey1", {PNG_COLOR_TYPE_GRAY, 1, false, {{0}, {1}}, {}, {}}, {{0, 0, 0, 255}, {255, 255, 255, 255}}, false},
        readcase{"grey4", {PNG_COLOR_TYPE_GRAY, 4, false, {{3}, {15}}, {}, {}}, {{51, 51, 51, 255}, {255, 255, 255, 255}}, false},
        readcase{"grey8trns", {PNG_COLOR_TYPE_GRAY, 8, false, {{0}, {9}}, {}, {}, true}, {{0, 0, 0, 0}, {9, 9, 9, 255}}, true},
        readcase{"greyalpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {{9, 128}}, {}, {}}, {{9, 9, 9, 128}}, true},
        readcase{"rgb8", {PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3}, {250, 251, 252}}, {}, {}},
                 {{1, 2, 3, 255}, {250, 251, 252, 255}}, false},
        readcase{"rgba8", {PNG_COLOR_TYPE_RGBA, 8, false, {{1, 2, 3, 4}}, {}, {}}, {{1, 2, 3, 4}}, true},
        // An editor's 16-bit copy of an 8-bit colour c stores c * 257.
        readcase{"rgb16", {PNG_COLOR_TYPE_RGB, 16, false, {{257 * 1, 257 * 128, 257 * 255}}, {}, {}},
                 {{1, 128, 255, 255}}, false},
        readcase{"rgba16", {PNG_COLOR_TYPE_RGBA, 16, false, {{257 * 7, 0, 65535, 257 * 200}}, {}, {}},
                 {{7, 0, 255, 200}}, true},
        readcase{"rgb8interlaced",
                 {PNG_COLOR_TYPE_RGB, 8, true,
                  {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}, {9, 9, 9}},
                  {}, {}},
                 {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}, {6, 6, 6, 255},
                  {7, 7, 7, 255}, {8, 8, 8, 255}, {9, 9, 9, 255}}, false}),
    [](const testing::TestParamInfo<readcase>& info) { return std::string(info.param.name); });

// One image decoded into again and again, as pngback does for every PNG:
// each decode gives what a fresh image would, whether the picture before it
// was larger, smaller or refused, and the memory is taken again when the
// new picture fits.
TEST(pngread, decodesintothesameimageagain)
{
    const std::string wide =
        encode({PNG_COLOR_TYPE_RGBA, 8, false, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, {}, {}});
    const std::string narrow = encode({PNG_COLOR_TYPE_GRAY, 8, false, {{9}}, {}, {}});
    const std::string cut = wide.substr(0, wide.size() - 16);
    const std::vector<rgba> wideexpected = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    auto pixels = [](const pngio::rgbaimage& image) {
        std::vector<rgba> all;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, 0);
            all.push_back({p[0], p[1], p[2], p[3]});
        }
        return all;
    };

    pngio::rgbaimage image;
    ASSERT_TRUE(pngio::decode(wide.data(), wide.size(), {}, image));
    const std::uint8_t* memory = image.rgba.get();
    ASSERT_TRUE(pngio::decode(narrow.data(), narrow.size(), {}, image));
    EXPECT_EQ(image.rgba.get(), memory);
    EXPECT_EQ(image.width, 1u);
    EXPECT_FALSE(image.hasalpha);
    EXPECT_EQ(pixels(image), (std::vector<rgba>{{9, 9, 9, 255}}));
    ASSERT_TRUE(pngio::decode(wide.data(), wide.size(), {}, image));
    EXPECT_EQ(image.rgba.get(), memory);
    EXPECT_TRUE(image.hasalpha);
    EXPECT_EQ(pixels(image), wideexpected);

    EXPECT_EQ(pngio::decode(cut.data(), cut.size(), {}, image).failure, pngio::decodefailure::malformed);
    EXPECT_EQ(image.rgba, nullptr);
    ASSERT_TRUE(pngio::decode(narrow.data(), narrow.size(), {}, image));
    ASSERT_TRUE(pngio::decode(wide.data(), wide.size(), {}, image));
    EXPECT_EQ(pixels(image), wideexpected);
}

TEST(pngread, refuseswhatisnotawholepng)
{
    std::string good = encode({PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3}, {4, 5, 6}}, {}, {}});
    ASSERT_FALSE(good.empty());
    std::string crc = good;
    crc[good.size() - 20] ^= 0x55;  // inside IDAT or its CRC

    struct refusal {
        const char* name;
        std::string bytes;
        pngio::decodefailure failure;
    };
    const refusal cases[] = {
        {"empty", "", pngio::decodefailure::notpng},
        {"text", "GIF89a and more text", pngio::decodefailure::notpng},
        {"signatureonly", good.substr(0, 8), pngio::decodefailure::malformed},
        {"cut in the data", good.substr(0, good.size() - 16), pngio::decodefailure::malformed},
        {"damaged", crc, pngio::decodefailure::malformed},
    };
    for (const refusal& c : cases) {
        pngio::rgbaimage image;
        pngio::decodeoutcome outcome = pngio::decode(c.bytes.data(), c.bytes.size(), {}, image);
        EXPECT_EQ(outcome.failure, c.failure) << c.name << ": " << outcome.describe();
        EXPECT_EQ(image.rgba, nullptr) << c.name;
    }
}

TEST(pngread, refusesapicturelargerthanthelimitsbeforeitspixels)
{
    std::string bytes = encode({PNG_COLOR_TYPE_GRAY, 8, false, {{1}, {2}, {3}}, {}, {}});
    pngio::rgbaimage image;
    pngio::decodeoutcome outcome = pngio::decode(bytes.data(), bytes.size(), {2, 2}, image);
    EXPECT_EQ(outcome.failure, pngio::decodefailure::toolarge);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, nullptr);
}

}  // namespace

namespace {

std::string chunk(const char* type, const std::string& data)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string body = std::string(type, 4) + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

// Deflates in into z's output with flush.
std::string deflated(z_stream& z, const std::string& in, int flush)
{
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[1 << 16];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

// A 32 x 32 RGB picture whose image data is the pieces given, each an IDAT.
std::string rgbpng(const std::vector<std::string>& idats)
{
    std::string ihdr = {0, 0, 0, 32, 0, 0, 0, 32, 8, 2, 0, 0, 0};
    std::string png = "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr);
    for (const std::string& data : idats)
        png += chunk("IDAT", data);
    return png + chunk("IEND", "");
}

struct countingsink : pngio::rowsink {
    std::uint32_t rows = 0;
    void row(std::uint32_t, const std::uint8_t*) noexcept override { ++rows; }
};

}  // namespace

// The image data must end with the rows.  A stream that goes on behind
// them (here 4 GiB of zeros compressed into 4 MiB) is damage, and is not
// inflated: the decoder stops at the last row, so the file costs what its
// pixels cost.  The stream's end in an IDAT of its own after the rows is
// no such thing.
TEST(pngread, compresseddataafterthelastrowisdamage)
{
    std::string raw;
    for (int y = 0; y < 32; ++y) {
        raw += '\0';
        for (int x = 0; x < 96; ++x)
            raw += static_cast<char>(x * 7 + y);
    }
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string rows = deflated(z, raw, Z_FULL_FLUSH);
    // A MiB of zeros as a run of blocks that can be repeated: each one
    // only refers back to the zeros before it.
    const std::string mib = deflated(z, std::string(std::size_t{1} << 20, '\0'), Z_SYNC_FLUSH);
    const std::string end = deflated(z, "", Z_FINISH);
    deflateEnd(&z);
    // The same rows in a stream of their own, its end apart.
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string justrows = deflated(z, raw, Z_FULL_FLUSH);
    const std::string rowsend = deflated(z, "", Z_FINISH);
    deflateEnd(&z);
    std::string tail;
    for (int i = 0; i < 4096; ++i)
        tail += mib;

    const struct {
        const char* label;
        std::vector<std::string> idats;
        bool good;
    } cases[] = {
        {"the stream's end after the rows, in an IDAT of its own", {justrows, rowsend}, true},
        {"4 GiB of zeros after the rows", {rows, tail, end}, false},
        {"the same in the rows' IDAT", {rows + tail + end}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string png = rgbpng(c.idats);
        pngio::rgbaimage image;
        countingsink sink;
        const pngio::decodeoutcome rowwise = pngio::decoderows(png.data(), png.size(), {}, image, sink);
        EXPECT_EQ(sink.rows, 32u);
        const pngio::decodeoutcome whole = pngio::decode(png.data(), png.size(), {}, image);
        for (const pngio::decodeoutcome& outcome : {rowwise, whole}) {
            if (c.good) {
                EXPECT_TRUE(outcome) << outcome.describe();
            } else {
                EXPECT_EQ(outcome.describe(), "truncated or damaged (the compressed data does not end with the last row)");
            }
        }
    }
}
