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

struct runresult {
    int status = 0;
    std::string out;
    std::string err;
};

runresult run(const std::string& program, const std::vector<std::string>& args, const tempdir& root)
{
    const std::string errfile = root.str() + "/../" + root.path().filename().string() + ".err";
    toolrun r = runtool(program, args, root.str(), errfile);
    runresult result{r.status, r.out, readbytes(errfile)};
    fs::remove(errfile);
    for (std::size_t at = result.err.find("\r\n"); at != std::string::npos; at = result.err.find("\r\n", at))
        result.err.erase(at, 1);
    return result;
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
};

TEST(pngback, roundtrip)
{
    const tripcase cases[] = {
        {"bitmap, transparent, RGB", {"Tree.BMP", {record(BMA_TRANSPARENT, 0)}}, {}, pngtype::rgb},
        {"bitmap, opaque, forced, RGBA", {"rock.bmp", {record(0, 1)}}, {"lushday", true, false}, pngtype::rgba},
        {"array of three kinds, 16-bit",
         {"icons.PBA", {record(BMA_TRANSPARENT, 0), record(BMA_TRANSLUCENT, 1, 4242), record(0, 2)}},
         {"desertnight", false, false},
         pngtype::rgba16},
        {"font, forced, interlaced",
         {"big.pft", {record(BMA_TRANSPARENT, 0), record(BMA_TRANSLUCENT, 1)}},
         {"Shell", true, false},
         pngtype::interlaced},
        {"array, palette folder, grey",
         {"grey.pba", {record(0, 0), record(BMA_TRANSLUCENT, 1)}},
         {"Shell", false, true},
         pngtype::grey},
        // A font takes Shell's palettes, from the folder too, whatever --set says.
        {"font, palette folder, another set, RGBA",
         {"f.pft", {record(BMA_TRANSLUCENT, 0), record(BMA_TRANSPARENT, 1)}},
         {"lushday", false, true},
         pngtype::rgba},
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
        EXPECT_EQ(same.out, shown + ": unchanged\n0 files written, 1 unchanged, 0 failed\n");
        EXPECT_EQ(same.err, "");
        EXPECT_EQ(stateof(file), before);

        // Every third pixel repainted in a colour of another index.
        asset expected = c.file;
        std::vector<picture> painted;
        std::uint64_t changed = 0;
        const char* setName = kindof(c.file.name) == kind::font ? "Shell" : c.with.set;
        for (std::size_t i = 0; i < c.file.records.size(); ++i) {
            storedbitmap& image = expected.records[i];
            const indexcolors colors =
                colorsfor(setName, c.with.override, c.with.force ? image.flags | BMA_TRANSPARENT : image.flags);
            const std::vector<std::uint8_t> targets = distinctindices(colors);
            ASSERT_GE(targets.size(), 8u);
            picture p = readpicture((root.path() / "art" / c.file.png(i)).string());
            const std::uint32_t stride = (image.width + 3) & ~3u;
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    if ((x + y) % 3 != 0)
                        continue;
                    std::uint8_t target = targets[(x * 7 + y * 3 + i * 11) % targets.size()];
                    std::uint8_t& index = image.pixels[std::size_t{y} * stride + x];
                    changed += index != target;
                    index = target;
                    std::copy(colors.rgba[target], colors.rgba[target] + 4, p.at(x, y));
                    if (c.type == pngtype::grey || c.type == pngtype::rgb)
                        p.at(x, y)[3] = 255;
                }
            root.write("art/" + c.file.png(i), encode(p, c.type));
            painted.push_back(p);
        }
        // Without alpha, pixels painted over transparent ones are taken as
        // painted only when the user says so.
        const bool flat = c.type == pngtype::grey || c.type == pngtype::rgb;
        std::vector<std::string> args = backargs(c.with, {"art"});
        if (flat)
            args.push_back("--accept-flattened");
        runresult back = pngback(args, root);
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.out, shown + ": " + std::to_string(c.file.records.size()) + " of " +
                                std::to_string(c.file.records.size()) + " bitmaps changed, " + std::to_string(changed) +
                                " pixels\n1 files written, 0 unchanged, 0 failed\n");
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
        {"an asset file the readers refuse",
         [](editedtree& t) {
             std::string bytes = readbytes(t.path());
             bytes[0] = 'X';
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

// The PNG here is a link to the edited picture kept elsewhere: a PNG is
// read as the converters read their inputs, a link to a regular file
// included.
TEST(pngback, dryrunwritesnothing)
{
    editedtree t;
    fs::rename(t.root.path() / t.png(0), t.root.path() / "edited.png");
    fs::create_symlink("../edited.png", t.root.path() / t.png(0));
    const std::map<std::string, filestate> before = treestate(t.root.str());
    runresult r = pngback({"-n", "art"}, t.root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              t.shown() + ": 1 of 2 bitmaps would change, 1 pixels\n1 files would be written, 0 unchanged, 0 failed\n");
    EXPECT_EQ(treestate(t.root.str()), before);
}

TEST(pngback, outputfolderholdsonlythechangedfiles)
{
    editedtree t;
    t.root.write("art/sub/other.bmp", asset{"other.bmp", {record(0, 3)}}.bytes());
    t.root.write("art/sub/deep/" + t.file.name, t.file.bytes());
    for (const char* from : {"art/icons.pba.000.png", "art/icons.pba.001.png"})
        fs::copy_file(t.root.path() / from, t.root.path() / "art/sub/deep" / fs::path(from).filename());
    const std::map<std::string, filestate> before = treestate(t.root.str() + "/art");
    runresult r = pngback({"-r", "--output", "mod", "art"}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(treestate(t.root.str() + "/art"), before);
    EXPECT_EQ(treefiles(t.root.str() + "/mod"), (std::set<std::string>{"icons.pba", "sub/deep/icons.pba"}));
    EXPECT_TRUE(contains(r.out, ", written to mod" + sep() + "sub" + sep() + "deep" + sep() + "icons.pba\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "2 files written, 1 unchanged, 0 failed\n")) << r.out;

    // A link inside the output folder is never followed out of it.
    if (toolrunner())
        return;
    tempdir elsewhere;
    fs::remove_all(t.root.path() / "mod");
    fs::create_directories(t.root.path() / "mod");
    fs::create_directory_symlink(elsewhere.path(), t.root.path() / "mod/sub");
    r = pngback({"-r", "-o", "mod", "art"}, t.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot be made")) << r.err;
    EXPECT_TRUE(treefiles(elsewhere.str()).empty());
    EXPECT_TRUE(fs::exists(t.root.path() / "mod/icons.pba"));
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
    EXPECT_EQ(r.out, t.shown() + ": 1 of 2 bitmaps changed, 1 pixels, 1 pixels mapped to the nearest colour\n"
                                 "1 files written, 0 unchanged, 0 failed\n");
    // The second record, whose PNG is gone, kept its pixels.
    const std::string now = readbytes(t.path());
    const std::string was = t.file.bytes();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < now.size() && i < was.size(); ++i)
        differ += now[i] != was[i];
    EXPECT_EQ(now.size(), was.size());
    EXPECT_EQ(differ, 1u);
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
        {{"--version"}, 0, "pngback 1.0\n", ""},
        {{}, 2, "", "pngback: a PATH is needed" + hint},
        {{"--frob", "art"}, 2, "", "pngback: unknown option '--frob'" + hint},
        {{"--set", "nosuchset", "art"}, 2, "", "pngback: no palette set is named 'nosuchset'"},
        {{"--nearest", "--dither", "art"}, 2, "", "pngback: --nearest and --dither cannot be given together" + hint},
        {{"art", "-o"}, 2, "", "pngback: -o needs a folder" + hint},
        {{"missing"}, 1, "0 files written, 0 unchanged, 1 failed\n", "pngback: missing: no such file or folder\n"},
        {{"art/readme.txt"}, 1, "0 files written, 0 unchanged, 1 failed\n", "pngback: art/readme.txt: not an asset"},
        {{"art"}, 0, "0 files written, 0 unchanged, 0 failed\n", ""},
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
    EXPECT_EQ(walked.out, t.shown() + ": 1 of 2 bitmaps changed, 1 pixels\n1 files written, 0 unchanged, 0 failed\n");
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
    EXPECT_EQ(treestate(t.root.str() + "/art"), before);
}

}  // namespace
