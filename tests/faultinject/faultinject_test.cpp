// A hostile machine: every allocation and every file-system call that a
// whole conversion makes fails once, in turn.  For each tool the test first
// counts the calls a run over a small tree makes, then runs the tool once
// per call number with that call failing (the fault builds of the tools,
// see faultseam.cpp), then fails the calls that only failure paths make,
// and after every run checks that nothing was lost or damaged:
//
//  - the exit status is 0 and the completion line comes last;
//  - standard error holds nothing but the PNG library's lines (no sanitizer
//    or leak report);
//  - no temporary file (a name beginning with ".") and no file that is not
//    an input or an output is left in the tree;
//  - every input is unchanged;
//  - every output present is byte for byte either the complete new PNG
//    (checked once against its bitmap) or the PNG that stood there before;
//    the one that stood there is never lost;
//  - every output missing has its failure line: "unable to open ... (w+b)!"
//    for it, "unable to load ...!" for its file, or a "libpng error" line on
//    standard error; only a failure while listing a directory may skip a
//    file without a line (the walk skips what it cannot list silently).
//
// pictconv runs once more with its colours from a palette folder
// (NOLVARCONV_PALETTES): a failure while the folder is read must end the run
// with status 2, its lines on standard error and nothing written, and a run
// that goes on must write the folder's colours.  palconv's export runs too:
// each file it writes is whole or absent, a missing one has its line, the
// file it replaces is never lost.
#include <gtest/gtest.h>

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "callsweep.h"
#include "e2e.h"
#include "palettefile.h"
#include "paletteoverride.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;
using namespace callsweep;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 5 + y * 11 + 1); }

// Random pixels of 16 colours: about 4 bits each after deflate, so the PNG
// needs several IDAT chunks, while its palette stays short (the library
// writes a palette entry by entry).
std::uint8_t noise(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return static_cast<std::uint8_t>(h >> 28);
}

const storedbitmap transparent = makebitmap(5, 3, ramp, BMA_TRANSPARENT, 5150);
const storedbitmap translucent = makebitmap(9, 4, ramp, BMA_TRANSLUCENT);
const storedbitmap big = makebitmap(224, 192, noise);

// A record with a chunk the readers skip behind its pixels.
std::string withextra(const storedbitmap& image)
{
    recordoptions extra;
    extra.trailing = chunk("XTRA", "skipped");
    return pbmprecord(image, extra);
}

// A record whose data chunk is too short for its rows: the file fails to load.
std::string damaged()
{
    recordoptions lying;
    lying.datasize = 6;
    return pbmprecord(transparent, lying);
}

std::string backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct output {
    std::string path;   // relative to the run directory, '/'-separated
    std::string input;  // the file it comes from
    storedbitmap image;
};

struct tooltree {
    const char* name;
    const char* program;
    const char* setName;
    std::vector<std::string> args;              // the tree "t" first; recursion on
    std::map<std::string, std::string> inputs;  // path below the run directory, bytes
    std::vector<output> outputs;
    std::string preexisting;                      // the output at which an older PNG stands
    std::map<std::string, std::string> palettes;  // the palette folder "pals", when the run takes one
};

const char* const fontfault = FONTCONV_FAULT_PATH;
const char* const pictfault = PICTCONV_FAULT_PATH;
const char* const packfault = PACKCONV_FAULT_PATH;
const char* const palfault = PALCONV_FAULT_PATH;

// A built-in palette with colours of its own, as a file of format f.
std::string recoloured(const char* setName, std::int32_t index, palfile::format f)
{
    palette pal = *pal::findpal(index, setName).pal;
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 4; ++k)
            pal.colors[c][k] = static_cast<std::uint8_t>(c * (k + 3) + 17);
    return palfile::write(f, pal, "fault");
}

// Each tree holds every input kind of its tool, a subdirectory, transparent
// and translucent bitmaps, a record with a chunk to skip, a bitmap whose PNG
// needs several IDAT chunks, a file that fails to load, and an older PNG at
// one output name.
std::vector<tooltree> trees()
{
    std::vector<tooltree> all;

    tooltree font{"fontconv", fontfault, "Shell", {"t", "n", "r"}, {}, {}, "t/f.pft.000.png", {}};
    font.inputs["t/f.pft"] = fontfilebytes(pbmastream({withextra(transparent), pbmprecord(translucent)}));
    font.inputs["t/sub/big.pft"] = fontfilebytes(pbmastream({pbmprecord(big)}));
    font.inputs["t/bad.pft"] = fontfilebytes(pbmastream({pbmprecord(translucent), damaged()}));
    font.outputs = {{"t/f.pft.000.png", "t/f.pft", transparent},
                    {"t/f.pft.001.png", "t/f.pft", translucent},
                    {"t/sub/big.pft.000.png", "t/sub/big.pft", big}};
    all.push_back(font);

    tooltree pict{"pictconv", pictfault, "lushday", {"t", "lushday", "n", "r"}, {}, {}, "t/a.png", {}};
    pict.inputs["t/a.bmp"] = pbmprecord(transparent);
    pict.inputs["t/b.BMP"] = withextra(translucent);
    pict.inputs["t/sub/big.bmp"] = pbmprecord(big);
    pict.inputs["t/bad.bmp"] = damaged();
    pict.outputs = {{"t/a.png", "t/a.bmp", transparent},
                    {"t/b.png", "t/b.BMP", translucent},
                    {"t/sub/big.png", "t/sub/big.bmp", big}};
    all.push_back(pict);

    tooltree pack{"packconv", packfault, "Shell", {"t", "Shell", "n", "r"}, {}, {}, "t/p.pba.000.png", {}};
    pack.inputs["t/p.pba"] = pbmastream({withextra(transparent), pbmprecord(translucent)});
    pack.inputs["t/sub/big.pba"] = pbmastream({pbmprecord(big)});
    pack.inputs["t/bad.pba"] = pbmastream({pbmprecord(translucent), damaged()});
    pack.outputs = {{"t/p.pba.000.png", "t/p.pba", transparent},
                    {"t/p.pba.001.png", "t/p.pba", translucent},
                    {"t/sub/big.pba.000.png", "t/sub/big.pba", big}};
    all.push_back(pack);

    tooltree palettes = pict;
    palettes.name = "pictconv_palettes";
    // A palette in two files that agree, and one file of each other reader.
    palettes.palettes["pals/LushDay/5150.act"] = recoloured("lushday", 5150, palfile::format::act);
    palettes.palettes["pals/LushDay/5150.gpl"] = recoloured("lushday", 5150, palfile::format::gpl);
    palettes.palettes["pals/LushDay/-1.png"] = recoloured("lushday", -1, palfile::format::png);
    palettes.palettes["pals/LushDay/503.hex"] = recoloured("lushday", 503, palfile::format::hex);
    palettes.palettes["pals/LushDay/506.pal"] = recoloured("lushday", 506, palfile::format::pal);
    palettes.palettes["pals/LushDay/README.txt"] = "notes";
    all.push_back(palettes);

    // palconv's export, over a palette file of an earlier export that it replaces.
    tooltree exporter{
        "palconv", palfault,           "Shell", {"export", "t", "--set", "shell", "--format", "gpl,png", "--force"}, {},
        {},        "t/Shell/5150.gpl", {}};
    for (const char* index : {"5150", "minus1", "minus2", "1136", "4294"})
        for (const char* ext : {".gpl", ".png"})
            exporter.outputs.push_back({std::string("t/Shell/") + index + ext, "", {}});
    exporter.outputs.push_back({"t/Shell.png", "", {}});
    all.push_back(exporter);
    return all;
}

// The same PNG with a tIME chunk before IEND: another file of the same
// picture, so a run that keeps it is told apart from one that rewrites it.
std::string withtime(const std::string& png)
{
    std::string data = "tIME";
    data += std::string("\x07\xd1\x02\x03\x04\x05\x06", 7);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string chunk = std::string("\0\0\0\x07", 4) + data;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 0xFF);
    std::string result = png;
    result.insert(png.size() - 12, chunk);  // IEND is the last 12 bytes
    return result;
}

// Lays the tree out in root (with the older PNG when one is given) and runs
// the tool there with the calls numbered failing made to fail; only, when
// given, restricts the counting to the calls of that name.
// The runs are made with one job, so that the calls come in the same order
// every time; with workers, only the calls the workers make are counted.
faultrun runtree(const tooltree& tree, const tempdir& root, const std::string& oldpng,
                 const std::vector<unsigned long>& failing, const std::string& only = "", bool workers = false)
{
    for (const auto& [name, bytes] : tree.inputs)
        root.write(name, bytes);
    if (!oldpng.empty())
        root.write(tree.preexisting, oldpng);
    for (const auto& [name, bytes] : tree.palettes)
        root.write(name, bytes);
    std::string reportfile = root.str() + "/report";
    std::string errfile = root.str() + "/stderr";

    faultrun result;
    {
        environment report("FAULT_COUNT_FILE", reportfile);
        environment at("FAULT_FAIL_AT", joined(failing));
        environment which("FAULT_ONLY", only);
        environment trace("FAULT_TRACE", "1");
        environment palettes(paloverride::variable, tree.palettes.empty() ? "" : "pals");
        environment jobs("NOLVARCONV_JOBS", workers ? "2" : "1");
        environment inworkers("FAULT_WORKERS", workers ? "1" : "");
        result.run = runtool(tree.program, tree.args, root.str(), errfile);
    }
    result.errors = readbytes(errfile);
    readreport(readbytes(reportfile), failing.size(), result);
    return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool startswith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// A failure of one of these calls may make the walk skip a directory or an
// entry, which it does without a line.
bool listingcall(const std::string& name)
{
    static const std::set<std::string> names = {"open", "openat", "fdopendir", "opendir", "readdir", "fstatat",
                                                "fstat", "stat", "lstat", "malloc", "calloc", "realloc", "new"};
    return names.count(name) != 0;
}

// True when every try the run made to remove path failed by injection: a
// file the system refuses to remove may stay.
bool removalsfailed(const faultrun& result, const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    auto removal = [&](const callrecord& call) {
        return ((call.name == "unlink" || call.name == "remove") && call.detail == path) ||
               (call.name == "unlinkat" && call.detail == name);
    };
    std::size_t tries = std::count_if(result.trace.begin(), result.trace.end(), removal);
    std::size_t failed = std::count_if(result.failed.begin(), result.failed.end(), removal);
    return failed > 0 && failed == tries;
}

// Everything wrong with the tree and the console after a run; empty when
// the run lost and damaged nothing.
// Files in the tree "t" that should not be there: temporary files left
// behind (unless the system refused every try to remove them) and files that
// are neither inputs nor outputs.
void strays(const tooltree& tree, const tempdir& root, const faultrun& result, std::vector<std::string>& found)
{
    std::set<std::string> known;
    for (const auto& entry : tree.inputs)
        known.insert(entry.first);
    for (const output& o : tree.outputs)
        known.insert(o.path);
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "t")) {
        std::string name = fs::relative(entry.path(), root.path()).generic_string();
        if (entry.path().filename().string()[0] == '.') {
            if (!removalsfailed(result, name))
                found.push_back("left behind: " + name);
        } else if (!entry.is_directory() && !known.count(name))
            found.push_back("unexpected file: " + name);
    }
}

// Every line of standard error begins with one of the starts given.
void onlylines(const std::string& errors, const std::vector<std::string>& starts, std::vector<std::string>& found)
{
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (std::none_of(starts.begin(), starts.end(), [&](const std::string& s) { return startswith(line, s); })) {
            found.push_back("standard error: " + errors);
            return;
        }
}

// A converter that failed to read its palette folder: status 2, its lines on
// standard error and the "nothing converted" line last, nothing on standard
// output, and the tree as it was.
std::vector<std::string> refusal(const tooltree& tree, const tempdir& root, const faultrun& result,
                                 const std::string& oldpng)
{
    std::vector<std::string> found;
    if (!result.run.out.empty())
        found.push_back("standard output: " + result.run.out);
    const std::string prefix = std::string("pictconv: ");
    onlylines(result.errors, {prefix}, found);
    const std::size_t last = result.errors.rfind('\n', result.errors.size() >= 2 ? result.errors.size() - 2 : 0);
    const std::string lastline = result.errors.substr(last == std::string::npos ? 0 : last + 1);
    if (!startswith(lastline, prefix + "nothing converted: ") || lastline.size() == result.errors.size())
        found.push_back("no problem line, or not the last line saying nothing was converted: " + result.errors);
    for (const auto& [name, bytes] : tree.inputs)
        if (readbytes(root.path() / name) != bytes)
            found.push_back("input changed: " + name);
    for (const output& o : tree.outputs)
        if (fs::exists(root.path() / o.path) != (o.path == tree.preexisting))
            found.push_back("written although nothing was to be: " + o.path);
    if (readbytes(root.path() / tree.preexisting) != oldpng)
        found.push_back("the PNG that stood there changed: " + tree.preexisting);
    strays(tree, root, result, found);
    return found;
}

// palconv's export: status 0 with every file written, or 1 with a line for
// every file missing (or for its folder, or for the whole run when it ran
// out of memory before it began writing); every file present is whole, the
// one that stood there is never lost.
std::vector<std::string> exportproblems(const tooltree& tree, const tempdir& root, const faultrun& result,
                                        const std::map<std::string, std::string>& fresh, const std::string& old)
{
    std::vector<std::string> found;
    if (result.run.status != 0 && result.run.status != 1)
        found.push_back("exit status " + std::to_string(result.run.status));
    onlylines(result.errors, {"palconv: ", "libpng error: ", "libpng warning: "}, found);
    for (const output& o : tree.outputs) {
        const fs::path path = root.path() / o.path;
        const std::string shown = "t/" + fs::relative(path, root.path() / "t").generic_string();
        if (fs::exists(path)) {
            const std::string bytes = readbytes(path);
            if (bytes != fresh.at(o.path) && !(o.path == tree.preexisting && bytes == old))
                found.push_back("neither the new file nor the one before: " + o.path);
        } else if (o.path == tree.preexisting) {
            found.push_back("the file that stood there is lost: " + o.path);
        } else if (result.run.status == 0 ||
                   (!contains(result.errors, "palconv: " + shown + ": ") &&
                    !contains(result.errors, "palconv: out of memory\n") &&
                    !contains(result.errors, "palconv: t/Shell: ") && !contains(result.errors, "palconv: t: "))) {
            found.push_back("missing without a failure line: " + o.path);
        }
    }
    if (result.run.status == 1 && !contains(result.errors, "palconv: "))
        found.push_back("status 1 without a line");
    strays(tree, root, result, found);
    return found;
}

std::vector<std::string> problems(const tooltree& tree, const tempdir& root, const faultrun& result,
                                  const std::map<std::string, std::string>& fresh, const std::string& oldpng)
{
    if (tree.program == palfault)
        return exportproblems(tree, root, result, fresh, oldpng);
    if (!tree.palettes.empty() && result.run.status == 2)
        return refusal(tree, root, result, oldpng);
    std::vector<std::string> found;
    const std::string& out = result.run.out;
    if (result.run.status != 0)
        found.push_back("exit status " + std::to_string(result.run.status));
    if (out.size() < completion.size() || out.find(completion) != out.size() - completion.size())
        found.push_back("the completion line is not the last line");

    int libpngerrors = 0;
    std::istringstream errors(result.errors);
    for (std::string line; std::getline(errors, line);) {
        if (startswith(line, "libpng error: "))
            ++libpngerrors;
        else if (!startswith(line, "libpng warning: ")) {
            found.push_back("standard error: " + result.errors);
            break;
        }
    }

    strays(tree, root, result, found);

    for (const auto& [name, bytes] : tree.inputs)
        if (readbytes(root.path() / name) != bytes)
            found.push_back("input changed: " + name);

    std::vector<std::string> unexplained;
    for (const output& o : tree.outputs) {
        fs::path path = root.path() / o.path;
        bool old = o.path == tree.preexisting;
        if (fs::exists(path)) {
            std::string bytes = readbytes(path);
            if (bytes != fresh.at(o.path) && !(old && bytes == oldpng))
                found.push_back("neither the new PNG nor the one before: " + o.path);
            continue;
        }
        if (old) {
            found.push_back("the PNG that stood there is lost: " + o.path);
            continue;
        }
        std::string input = backslashed(o.input);
        if (contains(out, "unable to open " + backslashed(o.path) + " (w+b)!\n") ||
            contains(out, "unable to load " + input + "!\n"))
            continue;
        bool reached =
            contains(out, input) ||
            (tree.program == pictfault && contains(out, "converting " + fs::path(o.input).filename().string() + "\n"));
        if (!reached) {
            if (std::none_of(result.failed.begin(), result.failed.end(),
                             [](const callrecord& call) { return listingcall(call.name); }))
                found.push_back(input + " was never converted: " + o.path);
            continue;
        }
        unexplained.push_back(o.path);
    }
    // The library's lines cannot be placed among those of standard output;
    // there must be one for every bitmap that went without a line there.
    if (unexplained.size() > static_cast<std::size_t>(libpngerrors))
        for (const std::string& name : unexplained)
            found.push_back("missing without a failure line: " + name);
    return found;
}

std::string describe(const faultrun& result, const std::vector<std::string>& found)
{
    std::string text = "failing";
    for (const callrecord& call : result.failed)
        text +=
            " call " + std::to_string(call.number) + " (" + call.name + " at " + call.site + ", " + call.detail + ")";
    text += ":";
    for (const std::string& problem : found)
        text += "\n  " + problem;
    return text + "\n--- standard output:\n" + result.run.out + "--- standard error:\n" + result.errors;
}

// The complete new PNGs of a tree, each checked against its bitmap, and the
// older PNG that stands at the preexisting output name in the fault runs.
struct references {
    std::map<std::string, std::string> fresh;
    std::string oldpng;
};

references makereferences(const tooltree& tree)
{
    references refs;
    tempdir root;
    faultrun clean = runtree(tree, root, "", {});
    EXPECT_EQ(clean.run.status, 0) << clean.errors;
    if (tree.program == palfault) {
        for (const output& o : tree.outputs)
            refs.fresh[o.path] = readbytes(root.path() / o.path);
        refs.oldpng = "a palette of an earlier export";
        return refs;
    }
    // The PNGs are checked against the colours the tool was given: this
    // process takes them from the same folder.
    const pplset* set = pal::findpal(-1, tree.setName).set;
    struct installed {
        const pplset& set;
        explicit installed(const pplset& s, std::vector<palette> palettes) : set(s)
        {
            paloverride::install(set, std::move(palettes));
        }
        ~installed() { paloverride::install(set, {}); }
        installed(const installed&) = delete;
        installed& operator=(const installed&) = delete;
    } scope(*set, paloverride::read(root.str() + "/pals", *set).palettes);
    if (!tree.palettes.empty()) {
        EXPECT_NE(pal::findpal(-1, tree.setName).pal, &set->palettes[0]) << "the palette folder was not read";
    }
    for (const output& o : tree.outputs) {
        expectpicture(root.str() + "/" + o.path, o.image, tree.setName, o.image.flags);
        refs.fresh[o.path] = readbytes(root.path() / o.path);
    }
    refs.oldpng = withtime(refs.fresh[tree.preexisting]);
    root.write(tree.preexisting, refs.oldpng);
    expectpicture(root.str() + "/" + tree.preexisting, tree.outputs.front().image, tree.setName,
                  tree.outputs.front().image.flags);
    return refs;
}

const tooltree& treeof(const std::string& name)
{
    static const std::vector<tooltree> all = trees();
    for (const tooltree& tree : all)
        if (name == tree.name)
            return tree;
    throw std::invalid_argument(name);
}

class everycall : public testing::TestWithParam<const char*> {};

// Fails every call of the counting run in turn.  Some calls are made only
// on the way out of a failure (removing the temporary file, trying that
// again): each such call site, the first time a run reaches it, is failed
// too, together with the failure that led to it, and so on for the sites
// that those runs reach in turn.
TEST_P(everycall, failsonceandnothingislost)
{
    const tooltree& tree = treeof(GetParam());
    ASSERT_EQ(tree.outputs.front().path, tree.preexisting);
    references refs = makereferences(tree);
    if (HasFatalFailure() || HasNonfatalFailure())
        return;

    // The counting run, over the tree with the older PNG in place.
    faultrun counting;
    {
        tempdir root;
        counting = runtree(tree, root, refs.oldpng, {});
        std::vector<std::string> found = problems(tree, root, counting, refs.fresh, refs.oldpng);
        ASSERT_TRUE(found.empty()) << describe(counting, found);
        for (const output& o : tree.outputs)
            ASSERT_EQ(readbytes(root.path() / o.path), refs.fresh[o.path]) << o.path;
        ASSERT_GT(counting.calls, 0u);
        ASSERT_EQ(counting.trace.size(), counting.calls);
    }

    unsigned long passed = 0, failed = 0;
    const tally done = sweep(counting, [&](const std::vector<unsigned long>& failing) {
        tempdir root;
        faultrun result = runtree(tree, root, refs.oldpng, failing);
        std::vector<std::string> found = problems(tree, root, result, refs.fresh, refs.oldpng);
        if (found.empty()) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << tree.name << ", " << describe(result, found);
        }
        return result;
    });
    std::printf("%s: %lu call points, %zu more call sites reached only on failure paths, %lu runs that went "
                "another way; %lu passed, %lu failed\n",
                tree.name, done.points, done.failuresites, done.otherway, passed, failed);
}

INSTANTIATE_TEST_SUITE_P(tools, everycall,
                         testing::Values("fontconv", "pictconv", "packconv", "pictconv_palettes", "palconv"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Calls whose failure the sweep above once found doing harm, kept as cases
// of their own: the nth call of that name in a run over the tool's tree,
// and a line that the run must print (on either stream) when that call is
// the one meant.
struct regression {
    const char* tool;
    const char* call;
    unsigned long nth;
    const char* line;
    const char* harm;  // what the failure did before it was fixed
};

const regression regressions[] = {
    {"pictconv", "fread", 15, "unable to load t\\a.bmp!\n",
     "a read error in the chunk header behind the pixels ended the record as the end of the file "
     "does: the PNG replaced the old one without the palette the record names"},
    {"pictconv", "fread", 16, "unable to load t\\a.bmp!\n", "the same, in the palette index chunk"},
    {"packconv", "fread", 27, "unable to load t\\p.pba!\n",
     "the same in an array: the next record was then read from the wrong place and dropped, its PNG "
     "missing without a line"},
    {"pictconv", "malloc", 1, "libpng error: Out of Memory!\n",
     "the library's write structure could not be made: no PNG and no line"},
    {"pictconv", "malloc", 2, "libpng error: Out of Memory!\n",
     "the library's info structure could not be made: no PNG and no line"},
};

TEST(faultregressions, failingthesecallsdoesnoharm)
{
    std::map<std::string, references> refs;
    for (const regression& r : regressions) {
        SCOPED_TRACE(std::string(r.tool) + ", " + r.call + " " + std::to_string(r.nth) + ": " + r.harm);
        const tooltree& tree = treeof(r.tool);
        if (!refs.count(r.tool))
            refs[r.tool] = makereferences(tree);
        tempdir root;
        faultrun result = runtree(tree, root, refs[r.tool].oldpng, {r.nth}, r.call);
        ASSERT_TRUE(result.reached);
        std::vector<std::string> found = problems(tree, root, result, refs[r.tool].fresh, refs[r.tool].oldpng);
        EXPECT_TRUE(found.empty()) << describe(result, found);
        EXPECT_TRUE(contains(result.run.out + result.errors, r.line)) << describe(result, found);
    }
}

// An allocation failing in an encoding worker costs nothing: that worker
// gives up, its bitmap is encoded again when it is placed and the others go
// on, so the run writes what one job writes, without a line of the
// library.  Each allocation the workers make is failed in turn (which
// bitmap it belongs to may differ from run to run).
TEST_P(everycall, anallocationfailinginaworkerisencodedagain)
{
    if (std::string(GetParam()) == "palconv")
        GTEST_SKIP() << "palconv writes its files on one thread and starts no worker";
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
        GTEST_SKIP() << "the tools start no worker on one processor";
    const tooltree& tree = treeof(GetParam());
    references refs = makereferences(tree);
    if (HasFatalFailure() || HasNonfatalFailure())
        return;
    unsigned long runs = 0;
    for (const char* name : {"malloc", "calloc", "realloc", "new"})
        for (unsigned long nth = 1;; ++nth) {
            tempdir root;
            faultrun result = runtree(tree, root, refs.oldpng, {nth}, name, true);
            if (!result.reached)
                break;
            ++runs;
            std::vector<std::string> found = problems(tree, root, result, refs.fresh, refs.oldpng);
            EXPECT_TRUE(found.empty()) << describe(result, found);
            EXPECT_FALSE(contains(result.errors, "libpng error: ")) << describe(result, found);
            for (const output& o : tree.outputs)
                EXPECT_EQ(readbytes(root.path() / o.path), refs.fresh[o.path]) << o.path << "\n"
                                                                               << describe(result, found);
        }
    EXPECT_GT(runs, 0u) << "no allocation was made in a worker";
}

// Standard output closed at start and the null device that should take its
// place cannot be opened: the tool stops before it opens anything else,
// with a status that says it did nothing, rather than let a PNG take the
// console's number.
TEST(faultregressions, aclosedconsolethatcannotbefilledstopstherun)
{
    const tooltree& tree = treeof("pictconv");
    tempdir root;
    for (const auto& [name, bytes] : tree.inputs)
        root.write(name, bytes);
    const auto before = treestate(root.str());
    environment at("FAULT_FAIL_AT", "1");
    environment which("FAULT_ONLY", "open");
    toolrun run = runtool("/bin/sh", {"-c", "exec \"$0\" t lushday n r >&-", tree.program}, root.str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(treestate(root.str()), before);
}

}  // namespace
