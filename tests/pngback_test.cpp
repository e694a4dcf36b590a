// pngback on the built programs: trees converted by the real converters,
// their PNGs repainted in every colour type and put back; what is refused
// and left byte for byte as it was; the dry run, the output folder, the
// backups and the exit statuses.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "colortables.h"
#include "e2e.h"
#include "palettefile.h"
#include "paletteoverride.h"
#include "pngread.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;
namespace fs = std::filesystem;

// The separator of the paths the programs print.
std::string sep() { return toolrunner() ? "\\" : "/"; }

using runresult = toolresult;

runresult run(const std::string& program, const std::vector<std::string>& args, const tempdir& root)
{
    return runwitherrors(program, args, root.str());
}

runresult pngback(const std::vector<std::string>& args, const tempdir& root) { return run(pngbackpath, args, root); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- asset files -------------------------------------------------------

enum class kind { bitmap, array, font };

kind kindof(const std::string& name)
{
    std::string ext = name.substr(name.rfind('.') + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "bmp" ? kind::bitmap : ext == "pba" ? kind::array : kind::font;
}

// An asset file of any kind, with every byte that is not a pixel made to
// be noticed: carried header bytes, row padding, a chunk after each
// record's index, an array entry that is no record, a font's block.
struct asset {
    std::string name;
    std::vector<storedbitmap> records;

    std::string bytes() const
    {
        std::vector<std::string> stored;
        for (const storedbitmap& record : records) {
            recordoptions options;
            options.carriedbyte = 0x5A;
            options.trailing = chunk("XTRA", "kept");
            stored.push_back(pbmprecord(record, options));
        }
        if (kindof(name) == kind::bitmap)
            return stored.at(0);
        streamoptions options;
        options.countword = static_cast<std::uint32_t>(stored.size() + 1);
        options.word2 = 0x01020304;
        options.afterhead = "NOTARECD";  // one entry of eight bytes that is no record
        std::string stream = pbmastream(stored, options);
        return kindof(name) == kind::array ? stream : fontfilebytes(stream);
    }

    // The PNG the converters write for record i.
    std::string png(std::size_t i) const
    {
        if (kindof(name) == kind::bitmap)
            return name.substr(0, name.rfind('.') + 1) + "png";
        char number[16];
        std::snprintf(number, sizeof number, ".%03zu.png", i);
        return name + number;
    }
};

std::uint8_t basepixel(std::uint32_t x, std::uint32_t y, std::size_t record)
{
    static const std::uint8_t pool[] = {0, 1, 2, 7, 16, 33, 64, 100, 128, 200, 254, 255};
    return pool[(x * 3 + y * 5 + record * 7) % sizeof pool];
}

// Width 5: every row carries three bytes of padding, filled with 0xEE.
storedbitmap record(std::uint32_t flags, std::size_t i, std::optional<std::int32_t> index = std::nullopt)
{
    return makebitmap(
        5, 4, [i](std::uint32_t x, std::uint32_t y) { return basepixel(x, y, i); }, flags, index, 0xEE);
}

// ---- pictures ----------------------------------------------------------

enum class pngtype { rgb, rgba, grey, rgba16, interlaced };

struct picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

picture readpicture(const std::string& path)
{
    std::string bytes = readbytes(path);
    pngio::rgbaimage image;
    picture p;
    if (!pngio::decode(bytes.data(), bytes.size(), pngio::decodelimits{}, image)) {
        ADD_FAILURE() << path << " does not decode";
        return p;
    }
    p.width = image.width;
    p.height = image.height;
    p.rgba.assign(image.rgba.get(), image.rgba.get() + std::size_t{p.width} * p.height * 4);
    return p;
}

void appendbytes(png_structp png, png_bytep data, std::size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushnothing(png_structp) {}

// The picture as an editor might save it, written with libpng.
std::string encode(const picture& p, pngtype type)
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
    const int colortype = type == pngtype::rgb    ? PNG_COLOR_TYPE_RGB
                          : type == pngtype::grey ? PNG_COLOR_TYPE_GRAY
                                                  : PNG_COLOR_TYPE_RGB_ALPHA;
    const int channels = type == pngtype::rgb ? 3 : type == pngtype::grey ? 1 : 4;
    const int depth = type == pngtype::rgba16 ? 16 : 8;
    png_set_IHDR(png, info, p.width, p.height, depth, colortype,
                 type == pngtype::interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::vector<png_byte>> rows(p.height);
    std::vector<png_bytep> pointers;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < channels; ++c) {
                png_byte sample = p.rgba[(std::size_t{y} * p.width + x) * 4 + c];
                rows[y].push_back(sample);
                if (depth == 16)
                    rows[y].push_back(sample);  // v * 257: exactly v again at 8 bits
            }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// ---- palettes ----------------------------------------------------------

// A palette of 256 distinct greys as a user's palette file for index -1 of
// Shell; a GIMP palette carries no alpha, so the built-in alpha stays.
palette greypalette()
{
    palette grey = *pal::findpal(-1, "Shell").pal;
    for (int i = 0; i < 256; ++i)
        grey.colors[i][0] = grey.colors[i][1] = grey.colors[i][2] = static_cast<std::uint8_t>(i);
    return grey;
}

// The colour of every index in the converters' PNG of a bitmap.
struct indexcolors {
    std::uint8_t rgba[256][4];
};

indexcolors colorsfor(const char* setName, bool override, std::uint32_t flags)
{
    static const palette grey = greypalette();
    const palette& pal = override ? grey : *pal::findpal(-1, setName).pal;
    indexcolors c;
    indexcolours(pal, flags, c.rgba);
    return c;
}

// Indices whose red, green and blue no other index has: a pixel painted in
// such a colour can only come back as that index.
std::vector<std::uint8_t> distinctindices(const indexcolors& c)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 256; ++i) {
        int same = 0;
        for (int j = 0; j < 256; ++j)
            same += c.rgba[i][0] == c.rgba[j][0] && c.rgba[i][1] == c.rgba[j][1] && c.rgba[i][2] == c.rgba[j][2];
        if (same == 1)
            out.push_back(static_cast<std::uint8_t>(i));
    }
    return out;
}

// ---- the converters ----------------------------------------------------

struct settings {
    const char* set = "Shell";
    bool force = false;
    bool override = false;
};

void convert(const asset& a, const settings& s, const tempdir& root)
{
    const std::string force = s.force ? "y" : "n";
    runresult r;
    switch (kindof(a.name)) {
    case kind::bitmap: r = run(pictconvpath, {"art", s.set, force}, root); break;
    case kind::array: r = run(packconvpath, {"art", s.set, force}, root); break;
    case kind::font: r = run(fontconvpath, {"art", force}, root); break;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    for (std::size_t i = 0; i < a.records.size(); ++i)
        ASSERT_TRUE(fs::exists(root.path() / "art" / a.png(i))) << a.png(i) << "\n" << r.out;
}

std::vector<std::string> backargs(const settings& s, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--set", s.set};
    if (s.force)
        args.push_back("--force-transparent");
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Sets NOLVARCONV_PALETTES to a folder holding the grey palette while in
// scope, when asked for.
class palettefolder {
public:
    palettefolder(bool wanted, const tempdir& root)
    {
        if (!wanted)
            return;
        const std::string folder = root.str() + "/../" + root.path().filename().string() + ".pal";
        fs::create_directories(folder + "/shell");
        // An empty folder for the other set a case may name, which keeps its
        // built-in colours without the warning a missing folder gets.
        fs::create_directories(folder + "/lushday");
        writefile(folder + "/shell/-1.gpl", palfile::write(palfile::format::gpl, greypalette(), "grey"));
        folder_ = folder;
        setenv(paloverride::variable, folder.c_str(), 1);
    }
    ~palettefolder()
    {
        if (folder_.empty())
            return;
        unsetenv(paloverride::variable);
        fs::remove_all(folder_);
    }
    palettefolder(const palettefolder&) = delete;
    palettefolder& operator=(const palettefolder&) = delete;

private:
    std::string folder_;
};

// ---- the round trip ----------------------------------------------------

struct tripcase {
    const char* label;
    asset file;
    settings with;
    pngtype type;
    std::string note;  // what the file's line says after its counts
};

TEST(pngback, roundtrip)
{
    const tripcase cases[] = {
        {"bitmap, transparent, RGB", {"Tree.BMP", {record(BMA_TRANSPARENT, 0)}}, {}, pngtype::rgb, ""},
        {"bitmap, opaque, forced, RGBA", {"rock.bmp", {record(0, 1)}}, {"lushday", true, false}, pngtype::rgba, ""},
        {"array of three kinds, 16-bit",
         {"icons.PBA", {record(BMA_TRANSPARENT, 0), record(BMA_TRANSLUCENT, 1, 4242), record(0, 2)}},
         {"desertnight", false, false},
         pngtype::rgba16,
         // A palette no set has, drawn with the fallback, whose every colour
         // has alpha 0.
         "; palette 4242 is not in desertnight (1 bitmap): drawn with its fallback palette -1, which shows nothing "
         "(no set has palette 4242)"},
        {"font, forced, interlaced",
         {"big.pft", {record(BMA_TRANSPARENT, 0), record(BMA_TRANSLUCENT, 1)}},
         {"Shell", true, false},
         pngtype::interlaced, ""},
        {"array, palette folder, grey",
         {"grey.pba", {record(0, 0), record(BMA_TRANSLUCENT, 1)}},
         {"Shell", false, true},
         pngtype::grey, ""},
        // A font takes Shell's palettes, from the folder too, whatever --set says.
        {"font, palette folder, another set, RGBA",
         {"f.pft", {record(BMA_TRANSLUCENT, 0), record(BMA_TRANSPARENT, 1)}},
         {"lushday", false, true},
         pngtype::rgba, ""},
    };
    for (const tripcase& c : cases) {
        SCOPED_TRACE(c.label);
        tempdir root;
        palettefolder folder(c.with.override, root);
        const fs::path file = root.path() / "art" / c.file.name;
        root.write("art/" + c.file.name, c.file.bytes());
        convert(c.file, c.with, root);
        const std::string shown = "art" + sep() + c.file.name;

        // Nothing edited: nothing written.
        const filestate before = stateof(file);
        runresult same = pngback(backargs(c.with, {"art"}), root);
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(same.out, shown + ": unchanged" + c.note + "\n0 files written, 1 unchanged, 0 failed\n");
        EXPECT_EQ(same.err, "");
        EXPECT_EQ(stateof(file), before);

        // Every third pixel repainted in a colour of another index; with
        // alpha, a pixel of alpha 0 given the colour of another index of
        // alpha 0 shows the same, and is no repaint.
        asset expected = c.file;
        std::vector<picture> painted;
        std::uint64_t changed = 0;
        std::size_t bitmapschanged = 0;
        const bool flat = c.type == pngtype::grey || c.type == pngtype::rgb;
        const char* setName = kindof(c.file.name) == kind::font ? "Shell" : c.with.set;
        for (std::size_t i = 0; i < c.file.records.size(); ++i) {
            storedbitmap& image = expected.records[i];
            const indexcolors colors =
                colorsfor(setName, c.with.override, c.with.force ? image.flags | BMA_TRANSPARENT : image.flags);
            const std::vector<std::uint8_t> targets = distinctindices(colors);
            ASSERT_GE(targets.size(), 8u);
            picture p = readpicture((root.path() / "art" / c.file.png(i)).string());
            const std::uint32_t stride = (image.width + 3) & ~3u;
            const std::uint64_t changedbefore = changed;
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    if ((x + y) % 3 != 0)
                        continue;
                    std::uint8_t target = targets[(x * 7 + y * 3 + i * 11) % targets.size()];
                    std::uint8_t& index = image.pixels[std::size_t{y} * stride + x];
                    if (!flat && colors.rgba[target][3] == 0 && colors.rgba[index][3] == 0)
                        continue;
                    changed += index != target;
                    index = target;
                    std::copy(colors.rgba[target], colors.rgba[target] + 4, p.at(x, y));
                    if (c.type == pngtype::grey || c.type == pngtype::rgb)
                        p.at(x, y)[3] = 255;
                }
            root.write("art/" + c.file.png(i), encode(p, c.type));
            painted.push_back(p);
            bitmapschanged += changed != changedbefore;
        }
        // Without alpha, pixels painted over transparent ones are taken as
        // painted only when the user says so.
        std::vector<std::string> args = backargs(c.with, {"art"});
        if (flat)
            args.push_back("--accept-flattened");
        runresult back = pngback(args, root);
        EXPECT_EQ(back.status, 0) << back.err;
        const std::size_t bitmaps = c.file.records.size();
        EXPECT_EQ(back.out, shown + ": " + std::to_string(bitmapschanged) + " of " + std::to_string(bitmaps) +
                                (bitmaps == 1 ? " bitmap" : " bitmaps") + " changed, " + std::to_string(changed) +
                                " pixels" + c.note + "\n1 file written, 0 unchanged, 0 failed\n");
        EXPECT_EQ(back.err, "");
        // Only the repainted pixels differ: headers, padding, chunks, the
        // entry that is no record and the font's block are the same bytes.
        EXPECT_TRUE(readbytes(file) == expected.bytes());

        // Converted again, the PNGs show exactly the repainted colours.
        convert(c.file, c.with, root);
        const bool alpha = !flat;
        for (std::size_t i = 0; i < c.file.records.size(); ++i) {
            picture again = readpicture((root.path() / "art" / c.file.png(i)).string());
            ASSERT_EQ(again.rgba.size(), painted[i].rgba.size());
            for (std::size_t at = 0; at < again.rgba.size(); ++at) {
                if (alpha || at % 4 != 3) {
                    ASSERT_EQ(again.rgba[at], painted[i].rgba[at]) << c.file.png(i) << " byte " << at;
                }
            }
        }
        EXPECT_EQ(treefiles(root.str()).count("art/" + c.file.name + "~"), 0u);
    }
}

// ---- refusals ----------------------------------------------------------

// A tree of one array of two records, converted, with the first PNG
// repainted in a colour of the palette: a change pngback would write.
struct editedtree {
    tempdir root;
    asset file{"icons.pba", {record(BMA_TRANSPARENT, 0), record(0, 1)}};
    fs::path path() const { return root.path() / "art" / file.name; }
    std::string png(std::size_t i) const { return "art/" + file.png(i); }
    std::string shown() const { return "art" + sep() + file.name; }

    editedtree()
    {
        root.write("art/" + file.name, file.bytes());
        convert(file, {}, root);
        picture p = readpicture((root.path() / png(0)).string());
        const indexcolors colors = colorsfor("Shell", false, BMA_TRANSPARENT);
        std::copy(colors.rgba[distinctindices(colors)[3]], colors.rgba[distinctindices(colors)[3]] + 4, p.at(1, 1));
        root.write(png(0), encode(p, pngtype::rgba));
    }
};

struct refusalcase {
    const char* label;
    std::function<void(editedtree&)> spoil;
    std::string err;         // a part of the problem line
    bool posixonly = false;  // FIFOs and links: the Windows build has neither
};

TEST(pngback, refusalsleavethefilebytes)
{
    const refusalcase cases[] = {
        {"a picture of another size",
         [](editedtree& t) {
             picture p{6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 255)};
             t.root.write(t.png(1), encode(p, pngtype::rgb));
         },
         "6x4 pixels, but its bitmap is 5x4"},
        {"a colour outside the palette",
         [](editedtree& t) {
             picture p = readpicture((t.root.path() / t.png(1)).string());
             p.at(2, 3)[0] ^= 1;
             p.at(4, 3)[2] ^= 1;
             t.root.write(t.png(1), encode(p, pngtype::rgba));
         },
         "2 pixels have colours outside the palette, the first at (2, 3): #"},
        {"no PNG at all", [](editedtree& t) { t.root.write(t.png(1), "GIF89a, not a PNG"); }, "not a PNG file"},
        {"a PNG cut short",
         [](editedtree& t) {
             std::string bytes = readbytes(t.root.path() / t.png(1));
             t.root.write(t.png(1), bytes.substr(0, bytes.size() - 20));
         },
         "truncated or damaged"},
        // Rows are mapped as they are decoded: a file damaged behind them
        // is still called damaged, whatever its pixels or its size.
        {"a PNG with colours outside the palette, cut short",
         [](editedtree& t) {
             picture p = readpicture((t.root.path() / t.png(1)).string());
             p.at(0, 0)[0] ^= 1;
             std::string bytes = encode(p, pngtype::rgba);
             t.root.write(t.png(1), bytes.substr(0, bytes.size() - 14));
         },
         "truncated or damaged"},
        {"a smaller picture cut short",
         [](editedtree& t) {
             picture p{5, 3, std::vector<std::uint8_t>(5 * 3 * 4, 255)};
             std::string bytes = encode(p, pngtype::rgb);
             t.root.write(t.png(1), bytes.substr(0, bytes.size() - 14));
         },
         "truncated or damaged"},
        {"a FIFO at the PNG's name",
         [](editedtree& t) {
             fs::remove(t.root.path() / t.png(1));
             ASSERT_EQ(mkfifo((t.root.path() / t.png(1)).c_str(), 0644), 0);
         },
         "cannot be read", true},
        // A link could lead to a picture only the runner may read.
        {"a link at a PNG's name",
         [](editedtree& t) {
             fs::rename(t.root.path() / t.png(0), t.root.path() / "edited.png");
             fs::create_symlink("../edited.png", t.root.path() / t.png(0));
         },
         "a symbolic link: not read", true},
        {"an asset file the readers refuse",
         [](editedtree& t) {
             // Its opening tag kept: it is a damaged asset file, not another file.
             std::string bytes = readbytes(t.path());
             bytes[8] = 'X';
             t.root.write("art/" + t.file.name, bytes);
         },
         "cannot be read as a bitmap array file"},
        {"a link at the asset's name",
         [](editedtree& t) {
             fs::rename(t.path(), t.root.path() / "real.pba");
             fs::create_symlink("../real.pba", t.path());
         },
         "cannot be written to", true},
    };
    for (const refusalcase& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.posixonly && toolrunner())
            continue;
        editedtree t;
        c.spoil(t);
        // The asset file (through a link, the file it leads to) and the
        // names of the tree: a FIFO is not opened to be compared.
        const filestate before = stateof(t.path());
        const std::set<std::string> names = treefiles(t.root.str());
        runresult r = pngback({"art"}, t.root);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, t.shown() + ": not written\n0 files written, 0 unchanged, 1 failed\n");
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.err.starts_with("pngback: art" + sep())) << r.err;
        EXPECT_EQ(stateof(t.path()), before);
        EXPECT_EQ(treefiles(t.root.str()), names);
        EXPECT_TRUE(fs::is_symlink(t.path()) || fs::is_regular_file(t.path()));
    }
}

// ---- the options -------------------------------------------------------

TEST(pngback, dryrunwritesnothing)
{
    editedtree t;
    const std::map<std::string, filestate> before = treestate(t.root.str());
    runresult r = pngback({"-n", "art"}, t.root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              t.shown() + ": 1 of 2 bitmaps would change, 1 pixel\n1 file would be written, 0 unchanged, 0 failed\n");
    EXPECT_EQ(treestate(t.root.str()), before);
}

// The edited tree's asset file and PNGs copied to folder below the root.
void copyedited(const editedtree& t, const std::string& folder)
{
    fs::create_directories(t.root.path() / folder);
    for (const std::string& name : {t.file.name, t.file.png(0), t.file.png(1)})
        fs::copy_file(t.root.path() / "art" / name, t.root.path() / folder / name);
}

struct modcase {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::set<std::string> written;  // the files of the output folder, below the root
    std::string err;                // a part of standard error
};

// The output folder mirrors each PATH as given, and refuses what would
// lose a file or write over the originals.
TEST(pngback, outputfoldermirrorsthepathsgiven)
{
    const modcase cases[] = {
        {"a folder, its subtree",
         {"-r", "-o", "mod", "art"},
         0,
         {"mod/art/icons.pba", "mod/art/sub/deep/icons.pba"},
         ""},
        {"a file, separators doubled",
         {"-o", "mod/", "art//sub/deep/icons.pba"},
         0,
         {"mod/art/sub/deep/icons.pba"},
         ""},
        {"a path climbing with ..", {"-o", "mod", "b/x/../../art/sub/deep"}, 0, {"mod/art/sub/deep/icons.pba"}, ""},
        {"the same file twice",
         {"-o", "mod", "-r", "art", "art/icons.pba", "./art/sub"},
         0,
         {"mod/art/icons.pba", "mod/art/sub/deep/icons.pba"},
         ""},
        {"two files at one name",
         {"-o", "mod", "art/icons.pba", "b/x/../art/icons.pba"},
         1,
         {"mod/art/icons.pba"},
         "pngback: b/x/../art/icons.pba: would go to mod" + sep() + "art" + sep() +
             "icons.pba as art/icons.pba does: not put back\n"},
        {"the output folder a PATH",
         {"-r", "-o", "art", "art"},
         2,
         {},
         "pngback: the output folder 'art' is the PATH 'art' or lies inside it\n"},
        {"the output folder inside a PATH", {"-o", "b/../art/sub/mod", "b", "art"}, 2, {}, "or lies inside it\n"},
        {"the output folder the PATH otherwise spelt",
         {"-n", "-o", "./art/sub/../sub", "art/sub"},
         2,
         {},
         "is the PATH 'art/sub' or lies inside it\n"},
        {"the PATH landing on itself", {"-o", ".", "art/icons.pba"}, 2, {}, "back over itself\n"},
        // Every landing is judged against every PATH before anything is
        // written, whatever their order, a dry run's pictures too.
        {"a PATH landing on a later PATH", {"-o", "b", "art", "b/art"}, 2, {},
         "pngback: the output folder 'b' would take 'art' into the PATH 'b/art'\n"},
        {"a PATH landing on an earlier PATH", {"-o", "b", "b/art", "art"}, 2, {},
         "pngback: the output folder 'b' would take 'art' into the PATH 'b/art'\n"},
        {"a file landing beside another PATH's file", {"-n", "-o", "b", "b/art/icons.pba", "art/icons.pba"}, 2, {},
         "pngback: the output folder 'b' would take 'art/icons.pba' into the PATH 'b/art/icons.pba'\n"},
        {"a dry run's pictures on another PATH's PNGs", {"-n", "--changes", "b", "b/art", "art"}, 2, {},
         "pngback: the folder of --changes 'b' would take 'art' into the PATH 'b/art'\n"},
        {"a subfolder landing on a PATH", {"-r", "-o", ".", "b"}, 2, {},
         "pngback: the output folder '.' would take 'b' back over itself\n"},
    };
    for (const modcase& c : cases) {
        SCOPED_TRACE(c.label);
        editedtree t;
        copyedited(t, "art/sub/deep");
        copyedited(t, "b/art");
        fs::create_directories(t.root.path() / "b/x");
        const std::map<std::string, filestate> before = treestate(t.root.str());
        runresult r = pngback(c.args, t.root);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
        std::map<std::string, filestate> now = treestate(t.root.str());
        std::set<std::string> written;
        for (const auto& [name, state] : now)
            if (!before.count(name))
                written.insert(name);
        EXPECT_EQ(written, c.written);
        // The originals are as they were.
        for (const auto& [name, state] : before)
            EXPECT_EQ(now[name], state) << name;
    }

    // A leading "/" is dropped: an absolute PATH lands at its whole path.
    editedtree t;
    const std::string given = fs::absolute(t.path()).string();
    runresult r = pngback({"-o", "mod", given}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(t.root.path() / "mod" / fs::path(given).relative_path())) << r.out;
}

// The same file reached twice in place is put back once.
TEST(pngback, afilereachedtwiceistakenonce)
{
    editedtree t;
    runresult r = pngback({"art", t.path().string(), "art/" + t.file.name}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, t.shown() + ": 1 of 2 bitmaps changed, 1 pixel\n1 file written, 0 unchanged, 0 failed\n");

    // Another name of the file (a hard link) is the file taken, also once
    // the name put back holds a new file.
    if (toolrunner())
        return;  // hard links are made by the Linux build's tests
    editedtree h;
    fs::create_hard_link(h.path(), h.root.path() / "art/copy.pba");
    runresult linked = pngback({"art/" + h.file.name, "art/copy.pba"}, h.root);
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(linked.out, h.shown() + ": 1 of 2 bitmaps changed, 1 pixel\n1 file written, 0 unchanged, 0 failed\n");
}

// Any number of jobs puts a tree back as one job does: the same files
// written, and both streams, merged as a console shows them, byte for byte.
// The tree mixes what a run meets: files written, unchanged, refused for a
// colour, with a PNG missing or damaged, a file that is no asset file, a
// file reached twice, a PATH that is missing, a leftover temporary file.
TEST(pngback, everynumberofjobsputsbackthesame)
{
    editedtree t;
    const fs::path art = t.root.path() / "art";
    for (int k = 0; k < 12; ++k) {
        const std::string folder = "art/d" + std::to_string(k);
        copyedited(t, folder);
        const fs::path png1 = t.root.path() / folder / t.file.png(1);
        if (k % 4 == 1) {
            picture p = readpicture(png1.string());
            p.at(1, 2)[1] ^= 1;
            t.root.write(folder + "/" + t.file.png(1), encode(p, pngtype::rgba));
        } else if (k % 4 == 2) {
            fs::remove(png1);
        } else if (k % 4 == 3) {
            t.root.write(folder + "/" + t.file.png(1), "not a PNG");
        }
        if (k % 6 == 0)
            fs::remove(t.root.path() / folder / t.file.png(0));  // unchanged
    }
    t.root.write("art/d5/photo.bmp", "GIF89a, not an asset file");
    t.root.write("art/d7/.conv1-0.tmp", "");
    const tempdir copies;
    for (const char* jobs : {"1", "2", "8"})
        fs::copy(t.root.path(), copies.path() / jobs, fs::copy_options::recursive);

    const char* kept = std::getenv("NOLVARCONV_JOBS");
    const std::string keptvalue = kept ? kept : "";
    std::map<std::string, toolrun> runs;
    std::map<std::string, std::map<std::string, std::string>> trees;
    for (const char* jobs : {"1", "2", "8"}) {
        setenv("NOLVARCONV_JOBS", jobs, 1);
        const std::string root = (copies.path() / jobs).string();
        runs[jobs] = runmerged(pngbackpath,
                               {"-r", "--backup=numbered", "--changes", "../chg" + std::string(jobs), "art",
                                "art/d4/" + t.file.name, "art/gone.pba"},
                               root);
        for (const std::string& name : treefiles(root))
            trees[jobs][name] = readbytes(fs::path(root) / name);
        for (const std::string& name : treefiles(copies.str() + "/chg" + jobs))
            trees[jobs]["chg/" + name] = readbytes(copies.path() / ("chg" + std::string(jobs)) / name);
    }
    if (kept)
        setenv("NOLVARCONV_JOBS", keptvalue.c_str(), 1);
    else
        unsetenv("NOLVARCONV_JOBS");

    EXPECT_EQ(runs["1"].status, 1);
    EXPECT_TRUE(contains(runs["1"].out, "5 files written, 2 unchanged, 1 not an asset file, 7 failed\n"))
        << runs["1"].out;
    for (const char* jobs : {"2", "8"}) {
        SCOPED_TRACE(std::string("NOLVARCONV_JOBS=") + jobs);
        EXPECT_EQ(runs[jobs].status, runs["1"].status);
        EXPECT_EQ(runs[jobs].out, runs["1"].out);
        EXPECT_EQ(trees[jobs], trees["1"]);
    }
}

// A link inside the output folder is never followed out of it.
TEST(pngback, outputfolderfollowsnolink)
{
    if (toolrunner())
        GTEST_SKIP() << "the Windows build has no POSIX links";
    editedtree t;
    tempdir elsewhere;
    fs::create_directories(t.root.path() / "mod");
    fs::create_directory_symlink(elsewhere.path(), t.root.path() / "mod/art");
    runresult r = pngback({"-o", "mod", "art"}, t.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot be made")) << r.err;
    EXPECT_TRUE(treefiles(elsewhere.str()).empty());
}

TEST(pngback, backupkeepsthereplacedfile)
{
    editedtree t;
    const std::string old = readbytes(t.path());
    fs::permissions(t.path(), fs::perms(0640));
    t.root.write("art/icons.pba~", "an older backup");
    runresult r = pngback({"--backup", "art"}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readbytes(t.root.path() / "art/icons.pba~"), old);
    EXPECT_NE(readbytes(t.path()), old);
    if (!toolrunner()) {
        EXPECT_EQ(fs::status(t.path()).permissions() & fs::perms::all, fs::perms(0640));
    }
    EXPECT_EQ(treefiles(t.root.str() + "/art").size(), 4u);  // the file, its backup, two PNGs
}

TEST(pngback, missingpngsleavetheirbitmapsandnearestmaps)
{
    editedtree t;
    fs::remove(t.root.path() / t.png(1));
    // A colour one step off a palette colour: a problem, unless --nearest.
    picture p = readpicture((t.root.path() / t.png(0)).string());
    p.at(2, 0)[1] ^= 1;
    t.root.write(t.png(0), encode(p, pngtype::rgba));
    runresult exact = pngback({"art"}, t.root);
    EXPECT_EQ(exact.status, 1);
    runresult r = pngback({"--nearest", "art"}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    // The pixel one step off maps back onto its own index: mapped, not changed.
    EXPECT_EQ(r.out,
              t.shown() +
                  ": 1 of 2 bitmaps changed, 1 pixel, 1 pixel mapped to the nearest colour (1 onto the index it had); "
                  "1 of 2 bitmaps has no PNG (icons.pba.001.png)\n"
                  "1 file written, 0 unchanged, 0 failed\n");
    // The second record, whose PNG is gone, kept its pixels.
    const std::string now = readbytes(t.path());
    const std::string was = t.file.bytes();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < now.size() && i < was.size(); ++i)
        differ += now[i] != was[i];
    EXPECT_EQ(now.size(), was.size());
    EXPECT_EQ(differ, 1u);
}

// A missing PNG is named in its file's line, and leaves its bitmap and the
// exit status as they are; one at the same name in other letter case is
// named and not taken, where names are case-sensitive (on Windows it is
// simply the PNG).  The same whether the folder or the files are given.
TEST(pngback, missingpngsarenamed)
{
    if (toolrunner())
        GTEST_SKIP() << "names differing in letter case are one name on Windows";
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> renames;  // "" removes
        std::string line;
        std::string err;
    } cases[] = {
        {"the changed array misses one",
         {{"icons.pba.001.png", ""}},
         "icons.pba: 1 of 2 bitmaps changed, 1 pixel; 1 of 2 bitmaps has no PNG (icons.pba.001.png)",
         ""},
        {"the array misses both",
         {{"icons.pba.000.png", ""}, {"icons.pba.001.png", ""}},
         "icons.pba: unchanged; 2 of 2 bitmaps have no PNG (icons.pba.000.png, ...)",
         ""},
        {"one in other letter case",
         {{"icons.pba.001.png", "ICONS.pba.001.png"}},
         "icons.pba: 1 of 2 bitmaps changed, 1 pixel; 1 of 2 bitmaps has no PNG (icons.pba.001.png)",
         "pngback: art/ICONS.pba.001.png: differs from icons.pba.001.png in letter case: not taken\n"},
        {"a bitmap file's in other letter case",
         {{"rock.png", "Rock.png"}, {"icons.pba.000.png", ""}},
         "rock.bmp: no PNG (rock.png), left as it is",
         "pngback: art/Rock.png: differs from rock.png in letter case: not taken\n"},
    };
    const std::vector<std::string> folder = {"art"};
    const std::vector<std::string> files = {"art/icons.pba", "art/rock.bmp"};
    for (const auto& c : cases)
        for (const std::vector<std::string>* given : {&folder, &files}) {
            const std::vector<std::string>& paths = *given;
            SCOPED_TRACE(std::string(c.label) + ", given " + paths.back());
            editedtree t;
            const asset rock{"rock.bmp", {record(0, 2)}};
            t.root.write("art/rock.bmp", rock.bytes());
            convert(rock, {}, t.root);
            for (const auto& [from, to] : c.renames) {
                if (to.empty())
                    fs::remove(t.root.path() / "art" / from);
                else
                    fs::rename(t.root.path() / "art" / from, t.root.path() / "art" / to);
            }
            const std::string before = readbytes(t.root.path() / "art/rock.bmp");
            runresult r = pngback(paths, t.root);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(contains(r.out, "art/" + c.line + "\n")) << r.out;
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(readbytes(t.root.path() / "art/rock.bmp"), before);
        }
}

// A picture painted in shades outside the palette: --dither maps every
// pixel, says how many, and gives the same file on every run.
TEST(pngback, ditherisdeterministic)
{
    std::string first;
    for (int round = 0; round < 2; ++round) {
        editedtree t;
        picture p = readpicture((t.root.path() / t.png(1)).string());
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                std::uint8_t* c = p.at(x, y);
                c[0] = static_cast<std::uint8_t>(37 * x + 11 * y + 3);
                c[1] = static_cast<std::uint8_t>(200 - 29 * y);
                c[2] = static_cast<std::uint8_t>(90 + 13 * x);
                c[3] = 255;
            }
        t.root.write(t.png(1), encode(p, pngtype::rgb));
        runresult r = pngback({"--dither", "art"}, t.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, ", 20 pixels dithered onto the palette\n")) << r.out;
        if (round == 0)
            first = readbytes(t.path());
        else
            EXPECT_TRUE(readbytes(t.path()) == first);
    }
}

struct linecase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
};

TEST(pngback, commandlines)
{
    const std::string hint = "\nTry 'pngback --help'.\n";
    const linecase cases[] = {
        {{"--help"}, 0, "Usage: pngback [OPTIONS] PATH...\n", ""},
        {{"--vers"}, 0, "pngback (nolvarconv) 1.0\nCopyright (C) 2026 the nolvarconv authors.\n", ""},
        {{}, 2, "", "pngback: a PATH is needed" + hint},
        {{"--frob", "art"}, 2, "", "pngback: unknown option '--frob'" + hint},
        {{"--set", "nosuchset", "art"}, 2, "", "pngback: no palette set is named 'nosuchset'"},
        {{"--nearest", "--dither", "art"}, 2, "", "pngback: --nearest and --dither cannot be given together" + hint},
        {{"art", "-o"}, 2, "", "pngback: -o needs a folder" + hint},
        {{"art", "--changes"}, 2, "", "pngback: --changes needs a folder" + hint},
        {{"--changes=", "art"}, 2, "", "pngback: --changes needs a folder" + hint},
        {{"missing"}, 1, "0 files written, 0 unchanged, 1 failed\n", "pngback: missing: no such file or folder\n"},
        {{"art/readme.txt"}, 1, "0 files written, 0 unchanged, 1 failed\n", "pngback: art/readme.txt: not an asset"},
        {{"art"}, 0, "art: no asset files here\n0 files written, 0 unchanged, 0 failed\n", ""},
    };
    for (const linecase& c : cases) {
        tempdir root;
        root.write("art/readme.txt", "not an asset");
        runresult r = pngback(c.args, root);
        const std::string what = c.args.empty() ? "no arguments" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << what;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << what;
        }
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << what;
    }
}

// The habits of GNU command lines, and the line for a folder whose asset
// files are all in subfolders, over one edited file at art/icons.pba taken
// through the folder above it.
TEST(pngback, commandlinehabits)
{
    const std::string hint = "\nTry 'pngback --help'.\n";
    const std::string file = "." + sep() + "art" + sep() + "icons.pba: 1 of 2 bitmaps ";
    const std::string wouldchange = file + "would change, 1 pixel\n1 file would be written, 0 unchanged, 0 failed\n";
    // With an output folder the PATH is "art": the output folder may not lie
    // inside a folder that is walked.
    const std::string artfile = "art" + sep() + "icons.pba: 1 of 2 bitmaps ";
    const std::string artwouldchange =
        artfile + "would change, 1 pixel\n1 file would be written, 0 unchanged, 0 failed\n";
    const std::string written = artfile + "changed, 1 pixel, written to mod" + sep() + "art" + sep() +
                                "icons.pba\n1 file written, 0 unchanged, 0 failed\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // all of standard output, or its start for --help
        std::string err;
        bool modwritten;
    } cases[] = {
        {{"."},
         0,
         ".: no asset files here; 1 in its subfolders (-r takes them)\n0 files written, 0 unchanged, 0 failed\n",
         "",
         false},
        {{"-r", "empty"},
         0,
         "empty: no asset files here or in its subfolders\n0 files written, 0 unchanged, 0 failed\n",
         "",
         false},
        {{"-rn", "."}, 0, wouldchange, "", false},
        {{"-nr", "--", "."}, 0, wouldchange, "", false},
        {{"-rno", "mod", "art"}, 0, artwouldchange, "", false},
        {{"-romod", "art"}, 0, written, "", true},
        {{"-r", "--output=mod", "--set=shell", "art"}, 0, written, "", true},
        {{"-r", "--output", "mod/", "art"}, 0, written, "", true},
        {{"-rh"}, 0, "Usage: pngback [OPTIONS] PATH...\n", "", false},
        {{"-rx", "."}, 2, "", "pngback: unknown option '-x'" + hint, false},
        {{".", "-rno"}, 2, "", "pngback: -o needs a folder" + hint, false},
        {{"--dry-run=yes", "."}, 2, "", "pngback: --dry-run takes no value" + hint, false},
        {{"--set"}, 2, "", "pngback: --set needs a set name" + hint, false},
        {{"--rec", "--dry", "."}, 0, wouldchange, "", false},
        {{"--outp=mod", "--se", "SHELL", "art"}, 0, written, "", true},
        {{"--d", "."}, 2, "", "pngback: option '--d' is ambiguous (--dither, --dry-run)" + hint, false},
        {{"--dry=yes", "."}, 2, "", "pngback: --dry-run takes no value" + hint, false},
        {{"-rnomod", "art"}, 0, artwouldchange, "", false},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& arg : c.args)
            what += arg + " ";
        SCOPED_TRACE(what);
        editedtree t;
        fs::create_directory(t.root.path() / "empty");
        runresult r = pngback(c.args, t.root);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(c.args[0] == "-rh" ? r.out.substr(0, c.out.size()) : r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(fs::exists(t.root.path() / "mod/art/icons.pba"), c.modwritten);
    }
}

// Files under an asset extension that are no asset files at all (a Windows
// bitmap, a text file) are passed over while walking, each with its line,
// and counted apart; the status stays 0.  Named, such a file is refused; a
// damaged asset file met in a folder still fails.
TEST(pngback, filesthatarenoassetfilesarepassedoverwhilewalking)
{
    editedtree t;
    t.root.write("art/photo.bmp", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14));
    t.root.write("art/notes.PFT", "a text file\n");
    const std::string art = "art" + sep();
    runresult walked = pngback({"art"}, t.root);
    EXPECT_EQ(walked.status, 0) << walked.err;
    EXPECT_EQ(walked.err, "");
    EXPECT_EQ(walked.out, t.shown() + ": 1 of 2 bitmaps changed, 1 pixel\n" + art +
                              "notes.PFT: not an asset file, passed over\n" + art +
                              "photo.bmp: not an asset file, passed over\n"
                              "1 file written, 0 unchanged, 2 not asset files, 0 failed\n");

    runresult named = pngback({"art/photo.bmp"}, t.root);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "art/photo.bmp: not written\n0 files written, 0 unchanged, 1 failed\n");
    EXPECT_EQ(named.err, "pngback: art/photo.bmp: cannot be read as a bitmap file (the converters refuse it too)\n");

    // Nothing written: the folders of -o and --changes are not made.
    tempdir other;
    other.write("art/photo.bmp", "BM");
    runresult nothing = pngback({"-o", "mod", "--changes", "pictures", "art"}, other);
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_FALSE(fs::exists(other.path() / "mod"));
    EXPECT_FALSE(fs::exists(other.path() / "pictures"));

    t.root.write("art/photo.bmp", std::string("PBMP", 4));
    runresult damaged = pngback({"art"}, t.root);
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(contains(damaged.out, "1 not an asset file, 1 failed\n")) << damaged.out;
}

// Runs a shell command line in root; its exit status.
int shell(const std::string& line, const tempdir& root)
{
    const int status = std::system(("cd '" + root.str() + "' && " + line).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A name holding an escape sequence reaches a terminal quoted as GNU ls
// quotes it, on standard output and standard error alike; to a pipe it
// keeps its bytes.
TEST(pngback, namesholdingcontrolsarequotedonaterminal)
{
    if (toolrunner() || shell("command -v script >/dev/null", tempdir()) != 0)
        GTEST_SKIP() << "needs script(1) to give the program a terminal";
    tempdir root;
    // Met in a folder (a line on standard output) and named (a problem on
    // standard error).
    root.write("art/e\033[2Jvil.bmp", "BM");
    root.write("named/e\033[2Jvil.bmp", "BM");
    // The shell finds the name by a pattern: not every shell reads $'...'.
    const std::string command = "'" + std::string(pngbackpath) + "' art named/e*vil.bmp";
    ASSERT_EQ(shell("script -qec \"" + command + "\" /dev/null >terminal.txt", root), 1)
        << readbytes(root.str() + "/terminal.txt");
    const std::string walked = "'art/e'$'\\033''[2Jvil.bmp'";
    const std::string named = "'named/e'$'\\033''[2Jvil.bmp'";
    EXPECT_EQ(readbytes(root.str() + "/terminal.txt"),
              walked + ": not an asset file, passed over\r\npngback: " + named +
                  ": cannot be read as a bitmap file (the converters refuse it too)\r\n" + named +
                  ": not written\r\n0 files written, 0 unchanged, 1 not an asset file, 1 failed\r\n");

    ASSERT_EQ(shell(command + " >out.txt 2>err.txt", root), 1);
    EXPECT_EQ(readbytes(root.str() + "/out.txt"),
              "art/e\033[2Jvil.bmp: not an asset file, passed over\nnamed/e\033[2Jvil.bmp: not written\n"
              "0 files written, 0 unchanged, 1 not an asset file, 1 failed\n");
    EXPECT_EQ(readbytes(root.str() + "/err.txt"),
              "pngback: named/e\033[2Jvil.bmp: cannot be read as a bitmap file (the converters refuse it too)\n");

    // A converter's lines alike; piped, its console text is as it always was.
    const std::string convert = "'" + std::string(pictconvpath) + "' art Shell n";
    ASSERT_EQ(shell("script -qec \"" + convert + "\" /dev/null >terminal.txt", root), 0);
    EXPECT_TRUE(contains(readbytes(root.str() + "/terminal.txt"), "unable to load 'art\\e'$'\\033''[2Jvil.bmp'!\r\n"));
    ASSERT_EQ(shell(convert + " >out.txt", root), 0);
    EXPECT_TRUE(contains(readbytes(root.str() + "/out.txt"), "unable to load art\\e\033[2Jvil.bmp!\n"));
}

// A write error on standard output is said with its reason and makes the
// status 1, as the GNU tools' close_stdout does.
TEST(pngback, awriteerroronstandardoutputisreported)
{
    if (toolrunner() || access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "needs /dev/full";
    tempdir root;
    const struct {
        std::string line;
        std::string program;
    } cases[] = {
        {"'" + std::string(pngbackpath) + "' --help", "pngback"},
        {"'" + std::string(pngbackpath) + "' .", "pngback"},
        {"'" + std::string(palconvpath) + "' list", "palconv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell(c.line + " >/dev/full 2>err.txt", root), 1) << c.line;
        EXPECT_EQ(readbytes(root.str() + "/err.txt"), c.program + ": write error: No space left on device\n")
            << c.line;
    }
}

// A FIFO with an asset file's name is never opened: named, it is refused
// with its line; met in a folder, it is passed over as the converters pass
// it over (they wrote no PNG of it).
TEST(pngback, fifoatanassetnameisneveropened)
{
    if (toolrunner())
        GTEST_SKIP() << "the Windows build has no FIFOs";
    editedtree t;
    ASSERT_EQ(mkfifo((t.root.path() / "art/pipe.bmp").c_str(), 0644), 0);
    runresult named = pngback({"art/pipe.bmp"}, t.root);
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "pngback: art/pipe.bmp: neither an asset file nor a folder\n");
    runresult walked = pngback({"art"}, t.root);
    EXPECT_EQ(walked.status, 0) << walked.err;
    EXPECT_EQ(walked.out, t.shown() + ": 1 of 2 bitmaps changed, 1 pixel\n1 file written, 0 unchanged, 0 failed\n");
}

// The asset file changed by someone else after pngback read it, just
// before the new file takes its name (the seam build stops there): the
// change is kept, not overwritten with what was made from the old content.
TEST(pngback, afilechangedmeanwhileisnotreplaced)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    const struct {
        const char* change;
        std::function<std::string(const std::string& old)> after;
    } cases[] = {
        {"printf other > art/new && mv art/new art/icons.pba", [](const std::string&) { return "other"; }},
        {"printf more >> art/icons.pba", [](const std::string& old) { return old + "more"; }},
        {"rm art/icons.pba", [](const std::string&) { return ""; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        editedtree t;
        const std::string old = readbytes(t.path());
        environment at("CONV_SEAM_AT", "name");
        environment change("CONV_SEAM_RUN", c.change);
        runresult r = run(PNGBACK_SEAM_PATH, {"art"}, t.root);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "the file changed or went meanwhile")) << r.err;
        EXPECT_EQ(readbytes(t.path()), c.after(old));
        EXPECT_EQ(treefiles(t.root.str() + "/art").size(), c.after(old).empty() ? 2u : 3u);
    }
}

// A bad palette folder stops pngback before anything is read, as it stops
// the converters.
TEST(pngback, badpalettefolderisrefused)
{
    editedtree t;
    const std::string folder = t.root.str() + "/pal";
    t.root.write("pal/Shell/-1.gpl", "GIMP Palette\nnot a colour\n");
    environment variable(paloverride::variable, folder);
    const std::map<std::string, filestate> before = treestate(t.root.str() + "/art");
    runresult r = pngback({"art"}, t.root);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("pngback: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("pngback: nothing put back: the palette files above must be mended, or "
                                "NOLVARCONV_PALETTES unset\n"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(treestate(t.root.str() + "/art"), before);
}

// Shell's palettes serve font files alone when the set is another: a
// folder without Shell's is warned about only once a font file is met
// (once, however many), while a bad one still stops the run before
// anything is read.
TEST(pngback, shellwarningonlywithfonts)
{
    const struct {
        const char* label;
        bool font;
        bool badshell;
        int status;
        int warnings;
    } cases[] = {
        {"pictures only", false, false, 0, 0},
        {"two fonts", true, false, 0, 1},
        {"a bad Shell folder, pictures only", false, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tempdir root;
        const asset rock{"rock.bmp", {record(0, 2)}};
        root.write("art/rock.bmp", rock.bytes());
        if (c.font) {
            root.write("art/a.pft", asset{"a.pft", {record(0, 0)}}.bytes());
            root.write("art/b.pft", asset{"b.pft", {record(0, 1)}}.bytes());
        }
        fs::create_directories(root.path() / "pal/LushDay");
        if (c.badshell)
            root.write("pal/Shell/-1.gpl", "GIMP Palette\nnot a colour\n");
        environment variable(paloverride::variable, root.str() + "/pal");
        const std::map<std::string, filestate> before = treestate(root.str() + "/art");
        runresult r = pngback({"--set", "lushday", "art"}, root);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string warning = "/pal: no folder for the set Shell: its built-in colours are used";
        std::size_t count = 0;
        for (std::size_t at = r.err.find(warning); at != std::string::npos; at = r.err.find(warning, at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<std::size_t>(c.warnings)) << r.err;
        if (c.status == 0 && c.warnings == 0) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(treestate(root.str() + "/art"), before);
    }
}

// --changes draws, for each bitmap that changes, its new picture at its
// PNG's name below the folder, at the asset's place below the PATH: pixels
// that keep their index at a third of their alpha, changed ones in their
// colour and opaque, those --nearest mapped in magenta.  A dry run draws
// them too; a bitmap that does not change gets none.
TEST(pngback, changespictures)
{
    // The folder given, or the file: the pictures land alike.
    const std::vector<std::string> folder = {"-r", "art"};
    const std::vector<std::string> file = {"art/sub/icons.pba"};
    for (const bool dryrun : {true, false})
        for (const std::vector<std::string>* given : {&folder, &file}) {
            SCOPED_TRACE((dryrun ? "dry run, given " : "written, given ") + given->back());
            editedtree t;
            const asset rock{"rock.bmp", {record(0, 2)}};
            t.root.write("art/rock.bmp", rock.bytes());
            convert(rock, {}, t.root);
            // The array in a subfolder; in record 1, pixel (2, 0) takes a colour
            // one step from another index's.
            fs::create_directories(t.root.path() / "art/sub");
            for (std::size_t i = 0; i < 2; ++i)
                fs::rename(t.root.path() / t.png(i), t.root.path() / "art/sub" / t.file.png(i));
            fs::rename(t.path(), t.root.path() / "art/sub" / t.file.name);
            const indexcolors opaque = colorsfor("Shell", false, 0);
            const std::uint8_t other = distinctindices(opaque)[5];
            ASSERT_NE(other, basepixel(2, 0, 1));
            picture second = readpicture((t.root.path() / "art/sub" / t.file.png(1)).string());
            std::copy(opaque.rgba[other], opaque.rgba[other] + 4, second.at(2, 0));
            second.at(2, 0)[0] ^= 1;
            t.root.write("art/sub/" + t.file.png(1), encode(second, pngtype::rgba));
            std::vector<std::string> args = {"--nearest", "--changes", "chg"};
            args.insert(args.end(), given->begin(), given->end());
            if (dryrun)
                args.insert(args.begin(), "-n");
            const std::string before = readbytes(t.root.path() / "art/sub" / t.file.name);
            runresult r = pngback(args, t.root);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readbytes(t.root.path() / "art/sub" / t.file.name) == before, dryrun);
            ASSERT_EQ(treefiles(t.root.str() + "/chg"),
                      (std::set<std::string>{"art/sub/icons.pba.000.png", "art/sub/icons.pba.001.png"}));
            for (std::size_t i = 0; i < 2; ++i) {
                picture edited = readpicture((t.root.path() / "art/sub" / t.file.png(i)).string());
                const picture drawn = readpicture((t.root.path() / "chg/art/sub" / t.file.png(i)).string());
                ASSERT_EQ(drawn.rgba.size(), edited.rgba.size());
                for (std::uint32_t y = 0; y < drawn.height; ++y)
                    for (std::uint32_t x = 0; x < drawn.width; ++x) {
                        std::vector<std::uint8_t> expected(edited.at(x, y), edited.at(x, y) + 4);
                        if (i == 0 && x == 1 && y == 1)
                            expected[3] = 255;
                        else if (i == 1 && x == 2 && y == 0)
                            expected = {255, 0, 255, 255};
                        else
                            expected[3] = static_cast<std::uint8_t>(expected[3] / 3);
                        const std::size_t at = (std::size_t{y} * drawn.width + x) * 4;
                        EXPECT_EQ(std::vector<std::uint8_t>(drawn.rgba.begin() + at, drawn.rgba.begin() + at + 4),
                                  expected)
                            << t.file.png(i) << " (" << x << ", " << y << ")";
                    }
            }
        }

    // A folder below which the pictures would land on the PNGs themselves
    // (". art": ./art/icons.pba.000.png) is refused before anything is read.
    {
        editedtree t;
        const std::map<std::string, filestate> before = treestate(t.root.str());
        runresult r = pngback({"-n", "--changes", ".", "art"}, t.root);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.err, "the folder of --changes '.' would take 'art' back over itself")) << r.err;
        EXPECT_EQ(treestate(t.root.str()), before);
    }

    // A picture that cannot be written, here for a link at its name, leaves
    // its asset file unwritten: no change goes without the picture that was
    // asked for.  The link is not followed.
    if (toolrunner())
        return;
    editedtree t;
    tempdir elsewhere;
    fs::create_directories(t.root.path() / "chg/art");
    fs::create_symlink(elsewhere.path() / "picture.png", t.root.path() / "chg/art/icons.pba.000.png");
    const std::string before = readbytes(t.path());
    runresult r = pngback({"--changes", "chg", "art"}, t.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, t.shown() + ": not written\n0 files written, 0 unchanged, 1 failed\n");
    EXPECT_TRUE(contains(r.err, "its picture of what changes cannot be written to chg" + sep() + "art" + sep() +
                                    "icons.pba.000.png"))
        << r.err;
    EXPECT_EQ(readbytes(t.path()), before);
    EXPECT_TRUE(treefiles(elsewhere.str()).empty());
}

// The PNGs read from a working folder (--from) at the place -o gives the
// file: with -o the tree is only read, without it the file is replaced;
// the checks of PNGs beside the files hold there alike.
TEST(pngback, workingfolder)
{
    const std::string work = "work" + sep() + "art" + sep();
    const struct {
        const char* label;
        std::function<void(const fs::path& workart)> spoil;
        std::vector<std::string> args;
        int status;
        std::string line;  // the file's line, after "art/icons.pba: "
        std::string err;
        bool posixonly = false;
    } cases[] = {
        {"with -o", nullptr, {"--from", "work/", "-o", "mod", "art"}, 0,
         "1 of 2 bitmaps changed, 1 pixel, written to mod" + sep() + "art" + sep() + "icons.pba", ""},
        {"in place", nullptr, {"--from", "work", "art" + sep() + "icons.pba"}, 0, "1 of 2 bitmaps changed, 1 pixel", ""},
        {"with --changes", nullptr, {"--from", "work", "--changes", "chg", "-o", "mod", "art"}, 0,
         "1 of 2 bitmaps changed, 1 pixel, written to mod" + sep() + "art" + sep() + "icons.pba", ""},
        {"a PNG missing", [](const fs::path& w) { fs::remove(w / "icons.pba.001.png"); },
         {"--from", "work", "-o", "mod", "art"}, 0,
         "1 of 2 bitmaps changed, 1 pixel; 1 of 2 bitmaps has no PNG (icons.pba.001.png), written to mod" + sep() +
             "art" + sep() + "icons.pba",
         ""},
        {"the folder empty",
         [](const fs::path& w) {
             fs::remove(w / "icons.pba.000.png");
             fs::remove(w / "icons.pba.001.png");
         },
         {"--from", "work", "art"}, 0, "unchanged; 2 of 2 bitmaps have no PNG (icons.pba.000.png, ...)", ""},
        {"a PNG in other letter case",
         [](const fs::path& w) { fs::rename(w / "icons.pba.001.png", w / "ICONS.pba.001.png"); },
         {"--from", "work", "art"}, 0,
         "1 of 2 bitmaps changed, 1 pixel; 1 of 2 bitmaps has no PNG (icons.pba.001.png)",
         "pngback: " + work + "ICONS.pba.001.png: differs from icons.pba.001.png in letter case: not taken\n", true},
        {"a link at a PNG's name",
         [](const fs::path& w) {
             fs::rename(w / "icons.pba.000.png", w / "elsewhere.png");
             fs::create_symlink("elsewhere.png", w / "icons.pba.000.png");
         },
         {"--from", "work", "-o", "mod", "art"}, 1, "not written",
         "pngback: " + work + "icons.pba.000.png: a symbolic link: not read (links are not followed for PNGs)\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.posixonly && toolrunner())
            continue;
        editedtree t;
        // The edited PNGs move into the working folder; none stays beside.
        fs::create_directories(t.root.path() / "work/art");
        for (std::size_t i = 0; i < 2; ++i)
            fs::rename(t.root.path() / t.png(i), t.root.path() / "work" / t.png(i));
        if (c.spoil)
            c.spoil(t.root.path() / "work/art");
        const std::map<std::string, filestate> before = treestate(t.root.str() + "/art");
        runresult r = pngback(c.args, t.root);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(contains(r.out, t.shown() + ": " + c.line + "\n")) << r.out;
        const bool inplace = std::find(c.args.begin(), c.args.end(), "-o") == c.args.end();
        EXPECT_EQ(treestate(t.root.str() + "/art") == before, !inplace || c.line.rfind("1 of", 0) != 0);
        EXPECT_EQ(fs::exists(t.root.path() / "mod/art/icons.pba"), !inplace && c.status == 0);
        const bool changes = std::find(c.args.begin(), c.args.end(), "--changes") != c.args.end();
        EXPECT_EQ(fs::exists(t.root.path() / "chg/art/icons.pba.000.png"), changes);
    }

    // What the converters write with NOLVARCONV_OUTPUT is what --from reads.
    editedtree t;
    {
        environment output("NOLVARCONV_OUTPUT", "work");
        ASSERT_EQ(run(packconvpath, {"art", "Shell", "n"}, t.root).status, 0);
    }
    runresult r = pngback({"--from", "work", "-o", "mod", "art"}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, t.shown() + ": unchanged\n0 files written, 1 unchanged, 0 failed\n");

    r = pngback({"--from", "nowhere", "art"}, t.root);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "pngback: --from needs a folder: 'nowhere' is none (or cannot be reached)\n")) << r.err;
}

}  // namespace
