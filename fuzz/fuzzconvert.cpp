// Fuzz target: the whole conversion of one input file by a tool's per-file
// driver, in a directory of its own.  The first byte picks the run:
//   bits 0-1  the driver: 0 convertfont, 1 convertbitmap, 2 and 3 convertarray
//   bit 2     forceTransparent
//   bits 3-4  the palette set name: "Shell", "lushday", "MORROWEN" (letter
//             case and a set of one palette) or a name no set has
//   bit 5     convertfont only: a fixed 2300-byte block goes ahead of the
//             bytes, so the mutations reach the bitmap array
// The rest is the file.  Afterwards the directory must hold the input,
// unchanged, and exactly the PNG files due: one for every bitmap of a file
// that loads whose size the library accepts, when the set exists.  Each of
// them must decode with libpng to the bitmap's pixels in its palette's
// colours, with the transparency table and text its flags ask for.  Nothing
// else may be left: no partial or empty file, no stray name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bitmap.h"
#include "bitmaparray.h"
#include "colortables.h"
#include "convertarray.h"
#include "convertbitmap.h"
#include "convertfont.h"
#include "expect.h"
#include "fontfile.h"
#include "palette.h"
#include "pngdecode.h"
#include "settings.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

enum class tool { font, pict, pack };

struct run {
    tool driver = tool::font;
    bool force = false;
    const char* setName = "Shell";
    bool withblock = false;
};

run pick(std::uint8_t byte)
{
    static const char* const names[] = {"Shell", "lushday", "MORROWEN", "nosuchset"};
    run r;
    unsigned t = byte & 3u;
    r.driver = t == 0 ? tool::font : t == 1 ? tool::pict : tool::pack;
    r.force = (byte & 4u) != 0;
    r.setName = names[(byte >> 3) & 3u];
    r.withblock = r.driver == tool::font && (byte & 32u) != 0;
    return r;
}

const char* inputname(tool driver)
{
    return driver == tool::font ? "in.pft" : driver == tool::pict ? "in.bmp" : "in.pba";
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PNG at path against the bitmap it must show.
void checkpng(const fs::path& path, const bitmap& image, std::uint32_t flags, const char* setName)
{
    decodedpng png = decodepng(path.string());
    if (!png.ok)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), png.error.c_str());
    FUZZ_EXPECT(png.ok);
    FUZZ_EXPECT(png.width == image.width && png.height == image.height);
    FUZZ_EXPECT(png.bitdepth == 8 && png.colortype == 3 && png.interlace == 0);
    FUZZ_EXPECT(png.hastrns == wantstrns(flags));
    FUZZ_EXPECT(png.texts.size() == 1 && png.texts[0].first == "nolvar_attr" &&
                png.texts[0].second == std::to_string(flags));

    const palette* pal = pal::getglobalpal(image.paletteIndex, setName);
    FUZZ_EXPECT(pal != nullptr);
    std::set<std::uint8_t> positions;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t value = image.pixels[std::size_t{y} * image.stride + x];
            std::uint8_t pos = png.pixels[std::size_t{y} * image.width + x];
            positions.insert(pos);
            FUZZ_EXPECT(pos * 3u + 2 < png.plte.size());
            for (int c = 0; c < 3; ++c)
                FUZZ_EXPECT(png.plte[pos * 3u + c] == pal->colors[value][c]);
        }
    FUZZ_EXPECT(png.plte.size() == positions.size() * 3);

    // Whole chunks with good CRCs, IEND last, nothing behind it.
    std::vector<pngchunk> chunks = pngchunks(path.string());
    std::size_t total = 8;
    for (const pngchunk& chunk : chunks) {
        FUZZ_EXPECT(chunk.crcok);
        total += 12 + chunk.data.size();
    }
    FUZZ_EXPECT(!chunks.empty() && chunks.back().type == "IEND");
    FUZZ_EXPECT(total == fs::file_size(path));
}

bool accepted(const bitmap& image)
{
    constexpr std::uint32_t limit = 1000000;  // libpng's default user limit
    return image.width > 0 && image.height > 0 && image.width <= limit && image.height <= limit;
}

bool setexists(const char* setName) { return pal::findpal(-1, setName).set != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The drivers talk a lot; the findings come on standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("freopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // One directory for the whole run, emptied after every input.
    static const tempdir dir(tempdir::place::memory);
    run r = pick(data[0]);
    std::string bytes = r.withblock ? std::string(fontblocksize, '\x5A') : std::string();
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const fs::path input = dir.path() / inputname(r.driver);
    {
        std::ofstream out(input, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_EXPECT(out.good());
    }

    forceTransparent = r.force;
    const std::string where = dir.path().string();
    const char* setName = r.setName;
    switch (r.driver) {
    case tool::font: convertfont(where.c_str(), inputname(r.driver)); break;
    case tool::pict: convertbitmap(where.c_str(), inputname(r.driver), setName); break;
    case tool::pack: convertarray(where.c_str(), inputname(r.driver), setName); break;
    }
    std::fflush(stdout);

    // What is due, from the same readers: they have targets of their own.
    const char* used = r.driver == tool::font ? "Shell" : setName;
    std::set<fs::path> due{input};
    auto expect = [&](const fs::path& out, const bitmap& image) {
        if (!accepted(image) || !setexists(used))
            return;
        due.insert(out);
        std::uint32_t flags = image.flags | (r.force ? BMA_TRANSPARENT : 0u);
        FUZZ_EXPECT(fs::is_regular_file(out));
        checkpng(out, image, flags, used);
    };
    auto numbered = [&](const bitmaparray& array) {
        for (std::uint32_t i = 0; i < array.count; ++i) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%03u.png", static_cast<unsigned>(i));
            expect(fs::path(input.string() + suffix), *array.entries[i]);
        }
    };
    const std::string path = input.string();
    if (r.driver == tool::pict) {
        bitmap image;
        if (image.load(path.c_str()))
            expect(dir.path() / "in.png", image);
    } else if (r.driver == tool::font) {
        fontfile font;
        if (font.load(path.c_str()))
            numbered(font.bitmaps);
    } else {
        bitmaparray array;
        if (array.load(path.c_str()))
            numbered(array);
    }

    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (!due.count(entry.path()))
            std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
        FUZZ_EXPECT(due.count(entry.path()));
    }
    FUZZ_EXPECT(slurp(input) == bytes);
    dir.empty();
    return 0;
}
