#include "pngseeds.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>

#include "colortables.h"
#include "pngbackrun.h"
#include "pngencode.h"

namespace {

// A selector byte with these fields (pngbackrun.h).
std::uint8_t selector(unsigned mode, unsigned flagchoice, unsigned set)
{
    return static_cast<std::uint8_t>(mode | flagchoice << 2 | set << 4);
}

// The converters' PNG of the bitmap the target builds for this selector.
std::string converted(std::uint8_t pick, std::uint32_t width, std::uint32_t height)
{
    bitmap image;
    image.width = width;
    image.height = height;
    image.stride = (width + 3) & ~3u;
    image.flags = pngbackflags(pick);
    image.paletteIndex = pngbackset(pick).palettes[0].index;
    image.pixels.reset(new std::uint8_t[std::size_t{image.stride} * height]());
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.pixels[std::size_t{y} * image.stride + x] = pngbackshade(x, y);
    encodedpng result;
    encodepng(image, pngbackset(pick).name, result);
    return std::string(1, static_cast<char>(pick)) +
           std::string(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
}

void appendbytes(png_structp png, png_bytep data, std::size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushnothing(png_structp) {}

using pixelfn = std::function<void(std::uint32_t x, std::uint32_t y, std::uint8_t rgba[4])>;

struct shape {
    int colortype;
    int bitdepth;
    bool interlaced;
};

// One sample of a pixel at the file's depth, written big-endian.
void putsample(std::string& row, unsigned value8, int bitdepth)
{
    if (bitdepth == 16) {
        const unsigned wide = value8 * 257;
        row.push_back(static_cast<char>(wide >> 8));
        row.push_back(static_cast<char>(wide & 0xFF));
    } else {
        row.push_back(static_cast<char>(value8));
    }
}

// A PNG of the picture in the given shape (grey takes red; 8 or 16 bits),
// with key, when given, as its tRNS colour (8-bit RGB only).
std::string written(const shape& s, std::uint32_t width, std::uint32_t height, const pixelfn& pixel,
                    const std::uint8_t* key = nullptr)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendbytes, flushnothing);
    png_set_IHDR(png, info, width, height, s.bitdepth, s.colortype,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 keycolour{};
    if (key) {
        keycolour.red = key[0];
        keycolour.green = key[1];
        keycolour.blue = key[2];
        png_set_tRNS(png, info, nullptr, 0, &keycolour);
    }
    png_write_info(png, info);
    std::vector<std::string> rows(height);
    std::vector<png_bytep> pointers(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t c[4];
            pixel(x, y, c);
            const bool grey = (s.colortype & PNG_COLOR_MASK_COLOR) == 0;
            for (int k = 0; k < (grey ? 1 : 3); ++k)
                putsample(rows[y], c[k], s.bitdepth);
            if (s.colortype & PNG_COLOR_MASK_ALPHA)
                putsample(rows[y], c[3], s.bitdepth);
        }
        pointers[y] = reinterpret_cast<png_bytep>(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A PNG chunk: length, type, data and checksum, big-endian.
std::string pngchunk(const char* type, const std::string& data)
{
    std::string chunk;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<char>(length >> shift));
    chunk += type;
    chunk += data;
    const auto* checked = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    const auto crc = static_cast<std::uint32_t>(crc32(0, checked, static_cast<uInt>(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<char>(crc >> shift));
    return chunk;
}

// The start of a picture of that size: its header and a piece of its data,
// enough for a reader to reach the data (and to refuse the size there).
std::string headerandsomedata(std::uint32_t width, std::uint32_t height)
{
    std::string header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>(v >> shift));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngchunk("IHDR", header) + pngchunk("IDAT", "\x78\x9c");
}

}  // namespace

std::vector<std::string> pngbackseeds()
{
    std::vector<std::string> out;
    // The converters' own PNGs, in every mode and flag choice: nothing to change.
    for (unsigned mode = 0; mode < 3; ++mode)
        for (unsigned flagchoice = 0; flagchoice < 4; ++flagchoice)
            out.push_back(converted(selector(mode, flagchoice, (mode * 4 + flagchoice) % 16), 5, 3));
    out.push_back(converted(selector(0, 2, 12), 17, 9));
    out.push_back(converted(selector(2, 1, 12), 64, 3));

    // Repainted in other colour types, over an opaque and a translucent
    // bitmap: the bitmap's colours in places, others where the shade is a
    // multiple of 5, and alpha 0 in a corner.
    const shape shapes[] = {
        {PNG_COLOR_TYPE_RGB, 8, false},        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {PNG_COLOR_TYPE_GRAY, 8, false},       {PNG_COLOR_TYPE_GRAY_ALPHA, 8, true},
        {PNG_COLOR_TYPE_RGB, 16, false},       {PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const std::uint8_t pick : {selector(0, 0, 3), selector(0, 2, 12)}) {
        std::uint8_t colours[256][4];
        indexcolours(pngbackset(pick).palettes[0], pngbackflags(pick), colours);
        const pixelfn repainted = [&colours](std::uint32_t x, std::uint32_t y, std::uint8_t c[4]) {
            std::memcpy(c, colours[pngbackshade(x + 1, y)], 4);
            if (pngbackshade(x, y) % 5 == 0)
                c[1] = static_cast<std::uint8_t>(c[1] ^ 0x10);
            if (x == 0 && y == 0)
                c[3] = 0;
        };
        for (unsigned mode = 0; mode < 3; ++mode)
            for (const shape& s : shapes)
                out.push_back(std::string(1, static_cast<char>(pick | mode)) + written(s, 7, 5, repainted));
    }

    // Transparent pixels saved white behind alpha 0, over an opaque, a
    // transparent and a translucent bitmap; and a colour key that is the
    // colour of untouched pixels, every fourth pixel erased in it.
    for (const std::uint8_t pick : {selector(0, 0, 3), selector(1, 1, 3), selector(2, 2, 12), selector(0, 1, 12)}) {
        std::uint8_t colours[256][4];
        indexcolours(pngbackset(pick).palettes[0], pngbackflags(pick), colours);
        const pixelfn savedwhite = [&colours](std::uint32_t x, std::uint32_t y, std::uint8_t c[4]) {
            std::memcpy(c, colours[pngbackshade(x, y)], 4);
            if (c[3] == 0 || (x + y) % 4 == 0)
                std::memcpy(c, "\xff\xff\xff\x00", 4);
        };
        out.push_back(std::string(1, static_cast<char>(pick)) +
                      written({PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 7, 5, savedwhite));
        const std::uint8_t* key = colours[pngbackshade(1, 0)];
        const pixelfn erased = [&colours, key](std::uint32_t x, std::uint32_t y, std::uint8_t c[4]) {
            std::memcpy(c, (x + y) % 4 == 0 ? key : colours[pngbackshade(x, y)], 4);
        };
        out.push_back(std::string(1, static_cast<char>(pick)) +
                      written({PNG_COLOR_TYPE_RGB, 8, false}, 7, 5, erased, key));
    }

    // Damaged: cut short, a broken checksum, no signature, a size far past
    // any limit.
    const std::uint8_t pick = selector(0, 1, 0);
    const std::string whole = converted(pick, 9, 4);
    out.push_back(whole.substr(0, whole.size() / 2));
    std::string crc = whole;
    crc[40] = static_cast<char>(crc[40] ^ 0x01);
    out.push_back(crc);
    out.push_back(std::string(1, static_cast<char>(pick)) + "GIF89a not a PNG at all");
    out.push_back(std::string(1, static_cast<char>(pick)) + headerandsomedata(100000, 100000));
    return out;
}
