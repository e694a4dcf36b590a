// The picture of a palette set, through libpng.
#include "palpicture.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace {

constexpr int swatch = 12;         // a colour's square, in pixels
constexpr int check = 6;           // the checkerboard's squares
constexpr int grid = 16 * swatch;  // one palette
constexpr int gap = swatch;        // between palettes and around them
constexpr std::uint8_t background = 48;
constexpr std::uint8_t light = 204;
constexpr std::uint8_t dark = 140;

// One component of a colour with the given alpha, shown over a grey of under.
std::uint8_t blend(std::uint8_t value, std::uint8_t alpha, std::uint8_t under)
{
    return static_cast<std::uint8_t>((value * alpha + under * (255 - alpha) + 127) / 255);
}

std::vector<std::uint8_t> render(const pplset& set, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, background);
    for (int p = 0; p < *set.count; ++p) {
        const palette& pal = set.palettes[p];
        const int left = gap + p * (grid + gap);
        for (int y = 0; y < grid; ++y)
            for (int x = 0; x < grid; ++x) {
                const std::uint8_t* c = pal.colors[(y / swatch) * 16 + x / swatch];
                const std::uint8_t under = (x / check + y / check) % 2 ? dark : light;
                std::uint8_t* out = &pixels[(static_cast<std::size_t>(gap + y) * width + left + x) * 3];
                for (int k = 0; k < 3; ++k)
                    out[k] = blend(c[k], c[3], under);
            }
    }
    return pixels;
}

// The library calls alone: every local between setjmp and the calls is
// trivially destructible, so the jump skips no destructor.
bool encode(std::FILE* file, png_bytep* rows, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writepicture(std::FILE* file, const pplset& set)
{
    const int width = gap + *set.count * (grid + gap);
    const int height = grid + 2 * gap;
    std::vector<std::uint8_t> pixels = render(set, width, height);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = &pixels[static_cast<std::size_t>(y) * width * 3];
    return encode(file, rows.data(), width, height);
}
