// Repaints part of a PNG the converters wrote, as a user would in an editor,
// for the demo of putting edited PNGs back: the top left quarter takes the
// picture's own colours in reverse order (the first colour met becomes the
// last, and so on), and the file is saved again as 8-bit RGBA, the way an
// editor saves it.  With --compare, says whether two PNGs show the same
// pixels, whatever their colour types.
//   repaintpng <png>
//   repaintpng --compare <png> <png>      status 0 when they show the same pixels
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pngread.h"
#include "pngwrite.h"

namespace {

// The picture as an 8-bit RGBA PNG; empty when the library refuses it.
std::string rgbapng(const pngio::rgbaimage& picture)
{
    pngio::writeimage image;
    image.width = picture.width;
    image.height = picture.height;
    image.kind = pngio::colourkind::rgba;
    image.pixels = picture.rgba.get();
    std::string bytes;
    return pngio::encode(image, bytes) ? bytes : std::string();
}

// Each colour of the picture once, in the order they first appear.
std::vector<std::uint32_t> colours(const pngio::rgbaimage& picture)
{
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i < std::size_t{picture.width} * picture.height; ++i) {
        std::uint32_t c;
        std::memcpy(&c, picture.rgba.get() + i * 4, 4);
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    }
    return seen;
}

bool load(const char* path, pngio::rgbaimage& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    try {
        if (in)
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        in.setstate(std::ios::failbit);  // a folder opens, and its read throws
    }
    if (!in && !in.eof()) {
        std::fprintf(stderr, "repaintpng: %s: cannot be read\n", path);
        return false;
    }
    const pngio::decodeoutcome decoded = pngio::decode(bytes.data(), bytes.size(), {}, picture);
    if (!decoded)
        std::fprintf(stderr, "repaintpng: %s: %s\n", path, decoded.describe().c_str());
    return static_cast<bool>(decoded);
}

int compare(const char* first, const char* second)
{
    pngio::rgbaimage a;
    pngio::rgbaimage b;
    if (!load(first, a) || !load(second, b))
        return 2;
    const bool same = a.width == b.width && a.height == b.height &&
                      std::memcmp(a.rgba.get(), b.rgba.get(), std::size_t{a.width} * a.height * 4) == 0;
    std::printf("%s and %s show %s pixels\n", first, second, same ? "the same" : "different");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0)
        return compare(argv[2], argv[3]);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: repaintpng <png>\n       repaintpng --compare <png> <png>\n");
        return 2;
    }
    pngio::rgbaimage picture;
    if (!load(argv[1], picture))
        return 1;
    const std::vector<std::uint32_t> palette = colours(picture);
    std::uint64_t repainted = 0;
    for (std::uint32_t y = 0; y < picture.height / 2; ++y)
        for (std::uint32_t x = 0; x < picture.width / 2; ++x) {
            std::uint8_t* pixel = picture.rgba.get() + (std::size_t{y} * picture.width + x) * 4;
            std::uint32_t c;
            std::memcpy(&c, pixel, 4);
            const auto at = std::find(palette.begin(), palette.end(), c) - palette.begin();
            const std::uint32_t other = palette[palette.size() - 1 - static_cast<std::size_t>(at)];
            repainted += other != c;
            std::memcpy(pixel, &other, 4);
        }
    const std::string out = rgbapng(picture);
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    if (out.empty() || !file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush()) {
        std::fprintf(stderr, "repaintpng: %s: cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("%s: %llu pixels repainted with %zu colours of its own in reverse order, saved as RGBA\n", argv[1],
                static_cast<unsigned long long>(repainted), palette.size());
    return 0;
}
