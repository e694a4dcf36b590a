// Writes the seed corpora of the fuzz targets, from the format writer: valid
// files of every shape and the damaged kinds the reader tests use.
//   seeds <dir>   fills <dir>/bitmap, <dir>/array, <dir>/palette, <dir>/convert and
//                 <dir>/pngback
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assetwriter.h"
#include "palettefile.h"
#include "pngseeds.h"

namespace aw = assetwriter;
namespace fs = std::filesystem;

namespace {

std::uint8_t shade(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 31); }

std::vector<std::string> records()
{
    std::vector<std::string> out;
    struct shape {
        std::uint32_t width, height, flags;
        std::optional<std::int32_t> index;
    };
    const shape shapes[] = {
        {1, 1, 0, std::nullopt}, {5, 3, 1, 5150},     {4, 4, 0x7F, -1},       {8, 2, 0x80, 3},
        {3, 5, 0x02, 99999},     {17, 9, 0x04, 1136}, {2, 2, 0xFFFFFFFF, -2}, {0, 5, 0, std::nullopt},
        {7, 0, 0, std::nullopt}, {64, 3, 0x40, 4294},
    };
    for (const shape& s : shapes)
        out.push_back(aw::pbmprecord(aw::makebitmap(s.width, s.height, shade, s.flags, s.index, 0xEE)));

    aw::storedbitmap small = aw::makebitmap(5, 3, shade, 0, 7, 0xEE);
    aw::storedbitmap all =
        aw::makebitmap(16, 16, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(y * 16 + x); });
    out.push_back(aw::pbmprecord(all));

    aw::recordoptions o;
    o.magic = formattag("PBMA");
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.datatag = formattag("DATA");
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.datasize = 10;  // shorter than the rows
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.datasize = 0xFFFFFFF0;  // more than the file holds
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.beforedata = aw::chunk("junk", "abcd");
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.trailing = aw::chunk("junk", "xyz") + aw::chunk(tagPiDX, aw::le32(1136)) + "abc";
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.trailing = aw::chunk("long", "", 0x7FFFFFFF);
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.pidxsize = 0;
    out.push_back(aw::pbmprecord(small, o));
    o = {};
    o.pidxsize = 8;
    o.carriedbyte = 0xAB;
    out.push_back(aw::pbmprecord(small, o));

    // Cut-off records: inside the header, the data chunk and the PiDX chunk.
    std::string whole = aw::pbmprecord(small);
    for (std::size_t cut : {10u, 36u, 40u, 50u, 59u, 64u})
        out.push_back(whole.substr(0, cut));
    // A second record behind the first.
    out.push_back(whole + aw::pbmprecord(all));
    return out;
}

std::vector<std::string> streams(const std::vector<std::string>& recs)
{
    std::vector<std::string> out;
    std::vector<std::string> three(recs.begin(), recs.begin() + 3);
    std::vector<std::string> nine(9, recs[1]);
    out.push_back(aw::pbmastream({}));
    out.push_back(aw::pbmastream({recs[0]}));
    out.push_back(aw::pbmastream(three));
    out.push_back(aw::pbmastream(nine));
    out.push_back(aw::pbmastream(three, 5u));           // more entries than records
    out.push_back(aw::pbmastream(three, 2u));           // fewer
    out.push_back(aw::pbmastream(three, 0xFF000003u));  // high bits of the count word
    out.push_back(aw::pbmastream(three, 5u, aw::chunk("prob", "") + aw::chunk("e123", "")));
    std::vector<std::string> damaged = {recs[0], recs[1], recs[12], recs[2]};
    out.push_back(aw::pbmastream(damaged));

    aw::streamoptions o;
    o.pbmatag = formattag("PBMP");
    out.push_back(aw::pbmastream(three, o));
    o = {};
    o.headtag = formattag("HEAD");
    out.push_back(aw::pbmastream(three, o));
    o = {};
    o.headsize = 16;
    o.afterhead = aw::chunk("xtra", "");
    o.countword = 4;
    out.push_back(aw::pbmastream(three, o));
    std::string whole = aw::pbmastream(three);
    for (std::size_t cut : {4u, 12u, 20u, 30u})
        out.push_back(whole.substr(0, cut));
    return out;
}

int written = 0;

void save(const fs::path& dir, const std::string& bytes)
{
    fs::create_directories(dir);
    char name[32];
    std::snprintf(name, sizeof name, "seed%04d", written++);
    if (!aw::writefile((dir / name).string(), bytes)) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds <dir>\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::vector<std::string> recs = records();
    const std::vector<std::string> strs = streams(recs);

    for (const std::string& r : recs)
        save(root / "bitmap", r);

    // The array target: 0 array file, 1 font file as it stands, 2 stream
    // behind a block the target supplies.
    for (const std::string& s : strs) {
        save(root / "array", std::string(1, '\0') + s);
        save(root / "array", std::string(1, '\2') + s);
    }
    save(root / "array", std::string(1, '\1') + aw::fontfilebytes(strs[2]));
    save(root / "array", std::string(1, '\1') + aw::fontfilebytes("", 100));
    save(root / "array", std::string(1, '\1') + aw::fontfilebytes("", 2300));

    // The palette target: the format's number, then a file of that format
    // (a few built-in palettes, with and without alpha), and each file under
    // the other formats' readers too.
    for (int f = 0; f < palfile::formatcount; ++f)
        for (const palette* pal : {&pplsets[0].palettes[0], &pplsets[0].palettes[1], &pplsets[12].palettes[4]})
            for (int as = 0; as < palfile::formatcount; ++as)
                save(root / "palette",
                     std::string(1, static_cast<char>(as)) + palfile::write(palfile::formats[f], *pal, "seed"));
    save(root / "palette", std::string(1, '\0') + "GIMP Palette\nChannels: RGB\n1 2 3 name\n# c\n");
    save(root / "palette", std::string(1, '\1') + "JASC-PAL\r\n0100\r\n256\r\n1 2 3 4\r\n");
    // A byte-order mark, a RIFF palette's start, hex lines with '#'.
    save(root / "palette", std::string(1, '\0') + "\xEF\xBB\xBFGIMP Palette\n1 2 3\n");
    {
        std::string data = std::string("\x00\x03\x00\x01", 4);
        for (int c = 0; c < 256; ++c)
            data += std::string{static_cast<char>(c), 7, static_cast<char>(255 - c), 0};
        const std::string body = "PAL data" + std::string("\x04\x04\x00\x00", 4) + data;
        const auto size = static_cast<std::uint32_t>(body.size());
        save(root / "palette", std::string(1, '\1') + "RIFF" +
                                   std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8), 0, 0} +
                                   body);
    }
    save(root / "palette", std::string(1, '\4') + "#102030\r\n\r\n#a0b0c0\n");

    // The conversion target: the selector byte (driver, force, set, block)
    // and the file.  Every shape under each driver, the options spread over
    // them.
    unsigned turn = 0;
    for (const std::string& r : recs) {
        std::uint8_t pict = static_cast<std::uint8_t>(1 | ((turn % 8) << 2));
        save(root / "convert", std::string(1, static_cast<char>(pict)) + r);
        ++turn;
    }
    for (const std::string& s : strs) {
        std::uint8_t pack = static_cast<std::uint8_t>(2 | ((turn % 8) << 2));
        std::uint8_t font = static_cast<std::uint8_t>(0 | 32 | ((turn % 2) << 2));
        save(root / "convert", std::string(1, static_cast<char>(pack)) + s);
        save(root / "convert", std::string(1, static_cast<char>(font)) + s);
        ++turn;
    }
    save(root / "convert", std::string(1, '\0') + aw::fontfilebytes(strs[2]));
    save(root / "convert", std::string(1, '\0') + aw::fontfilebytes("", 100));

    for (const std::string& s : pngbackseeds())
        save(root / "pngback", s);
    std::printf("%d seeds in %s\n", written, root.c_str());
    return 0;
}
