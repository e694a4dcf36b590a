// The tools' command lines: banners, settings, recursion by argument count,
// the force-transparent argument, the file pattern, the bound on directory
// paths and the completion line, run on the built programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "pngdecode.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

// Runs the three built converters as separate processes over temporary directories, then compares
// their printed output, and in the later tests the files they leave, with what is expected. Most
// tests walk a table of rows pairing an argument list or file name with its expected result. One
// tiny bitmap, dot, is wrapped in each tool's own container by infoof, so a single loop can drive
// all three programs. pngof and takenline hold the differences in how the tools name their output
// and report progress. Tests share only constants, and each makes its own directories.
const std::string& done = completion;

// One run and the whole text it must print; since the comparison is for equality, a stray or
// missing line fails as well.
struct frontcase {
    const char* program;
    std::vector<std::string> args;
    std::string expected;
};

TEST(frontend, emptydirectoryprintsbannersettingsandcompletion)
{
    tempdir empty;
    // For pictconv, "y" and "Yes" turn the setting on, while "true", "n" and an empty argument
    // leave it off. An empty palette set name is shown as empty and doesn't fall back to Shell. A
    // directory that doesn't exist still gives banner, completion line and status 0.
    std::vector<frontcase> cases = {
        {fontconvpath, {}, fontbanner + done},
        {packconvpath, {}, packbanner + done},
        {pictconvpath, {}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "LushDay"}, pictbanner + pictsettings("no", "LushDay") + done},
        {pictconvpath, {".", "Shell", "y"}, pictbanner + pictsettings("yes", "Shell") + done},
        {pictconvpath, {".", "Shell", "Yes"}, pictbanner + pictsettings("yes", "Shell") + done},
        {pictconvpath, {".", "Shell", "n", "x"}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "Shell", "true"}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "Shell", ""}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "", "y", "r", "extra", "more"}, pictbanner + pictsettings("yes", "") + done},
        {fontconvpath, {"missing", "y", "r", "extra"}, fontbanner + done},
        {packconvpath, {"", "Shell"}, packbanner + done},
    };
    for (const frontcase& c : cases) {
        toolrun run = runtool(c.program, c.args, empty.str());
        EXPECT_EQ(run.out, c.expected) << c.program << " with " << c.args.size() << " arguments";
        EXPECT_EQ(run.status, 0);
    }
}

using namespace assetwriter;

// One small input of each tool's kind, with flags BMA_FUZZY.
const storedbitmap dot = makebitmap(
    3, 2, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x + y); }, BMA_FUZZY);

enum class tool { font, pict, pack };

struct toolinfo {
    // Used only in messages and traces; program is what gets run.
    const char* name;
    const char* program;
    std::string input;  // a file of the tool's kind holding dot
};

// Builds the input afresh from dot on each call: a bare record for pictconv, a stream of one
// record for packconv, and that same stream inside a font file for fontconv.
toolinfo infoof(tool t)
{
    switch (t) {
    case tool::font: return {"fontconv", fontconvpath, fontfilebytes(pbmastream({pbmprecord(dot)}))};
    case tool::pict: return {"pictconv", pictconvpath, pbmprecord(dot)};
    default: return {"packconv", packconvpath, pbmastream({pbmprecord(dot)})};
    }
}

// The PNG written from the file name in d.
std::string pngof(tool t, const std::string& name)
{
    // pictconv replaces the extension, so a.bmp gives a.png. The others append a bitmap number, so
    // a.pba gives a.pba.000.png; 000 is enough because each input holds one bitmap.
    return t == tool::pict ? name.substr(0, name.rfind('.')) + ".png" : name + ".000.png";
}

// The line that shows the tool took up the file name in d.
std::string takenline(tool t, const std::string& name)
{
    // The closing newline makes the match cover the end of the name, so a longer name starting the
    // same way can't count.
    return t == tool::pict ? "converting " + name + "\n" : "processing d\\" + name + "\n";
}

// Text for failure messages only; the tool receives the argument vector itself. An empty argument
// is shown as "" so that later ones keep their visible position, as in fontconv d Yes "" extra.
std::string commandline(const toolinfo& info, const std::vector<std::string>& args)
{
    std::string line = info.name;
    for (const std::string& arg : args)
        line += " " + (arg.empty() ? std::string("\"\"") : arg);
    return line;
}

// The force-transparent argument (fontconv's second, pictconv's and
// packconv's third) counts with or without the arguments after it, and only
// in its own position.
struct forcecase {
    tool t;
    std::vector<std::string> args;
    bool transparent;
};

// The false rows include a "y" one place too late: third for fontconv, fourth for the other two.
const forcecase forcecases[] = {
    {tool::font, {"d", "y"}, true},
    {tool::font, {"d", "y", "r"}, true},
    {tool::font, {"d", "Yes", "", "extra"}, true},
    {tool::font, {"d"}, false},
    {tool::font, {"d", "n", "r"}, false},
    {tool::font, {"d", "Shell", "y"}, false},
    {tool::pict, {"d", "Shell", "y"}, true},
    {tool::pict, {"d", "Shell", "Y", "r"}, true},
    {tool::pict, {"d", "Shell", "yes", "r", "extra"}, true},
    {tool::pict, {"d", "Shell"}, false},
    {tool::pict, {"d", "Shell", "n", "y"}, false},
    {tool::pack, {"d", "Shell", "y"}, true},
    {tool::pack, {"d", "Shell", "y", ""}, true},
    {tool::pack, {"d", "Shell", "YES", "r", "extra"}, true},
    {tool::pack, {"d", "Shell"}, false},
    {tool::pack, {"d", "Shell", "n", "y"}, false},
};

TEST(frontend, forcetransparentargumentwithandwithoutthoseafterit)
{
    for (const forcecase& c : forcecases) {
        const toolinfo info = infoof(c.t);
        const std::string command = commandline(info, c.args);
        SCOPED_TRACE(command);
        // A fresh directory for each row, so a PNG left by an earlier run can't satisfy a later
        // one.
        tempdir root;
        const std::string name = std::string("in") + (c.t == tool::font ? ".pft" : c.t == tool::pict ? ".bmp" : ".pba");
        root.write("d/" + name, info.input);

        toolrun run = runtool(info.program, c.args, root.str());
        // Forcing adds a bit and keeps those already there: dot's 0x02 becomes 0x03, so the text
        // chunk must read "3", or "2" when not forced.
        const std::uint32_t flags = dot.flags | (c.transparent ? BMA_TRANSPARENT : 0);
        EXPECT_NE(run.out.find(flagsline(flags)), std::string::npos)
            << command << ": the force-transparent argument " << (c.transparent ? "was not applied" : "was applied")
            << "\n"
            << run.out;
        const std::string png = root.str() + "/d/" + pngof(c.t, name);
        decodedpng decoded = decodepng(png);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        // BMA_FUZZY brings no tRNS chunk of its own, so its presence here depends on the argument
        // alone.
        EXPECT_EQ(decoded.hastrns, c.transparent) << command << ": tRNS chunk";
        // Must stop the test on failure, because the next line reads texts[0].
        ASSERT_EQ(decoded.texts.size(), 1u);
        EXPECT_EQ(decoded.texts[0].second, std::to_string(flags)) << command << ": flag text";
    }
}

// Each tool takes the files whose names end in its extension, spelt in any
// mix of cases, and nothing else.
struct patterncase {
    tool t;
    // Within one tool each name starts with a different letter, so the eight spellings of an
    // extension stay eight separate files even where the file system ignores case.
    const char* name;
    bool taken;
};

// clang-format off
const patterncase patterncases[] = {
    {tool::font, "a.pft", true}, {tool::font, "b.pfT", true}, {tool::font, "c.pFt", true}, {tool::font, "d.pFT", true},
    {tool::font, "e.Pft", true}, {tool::font, "f.PfT", true}, {tool::font, "g.PFt", true}, {tool::font, "h.PFT", true},
    {tool::font, "i.pftx", false}, {tool::font, "j.pf", false}, {tool::font, "kpft", false},
    {tool::font, "l.pft.000.png", false}, {tool::font, "m.pfs", false}, {tool::font, "n_pft", false},
    {tool::font, "o.bmp", false}, {tool::font, "p.pba", false},

    {tool::pict, "a.bmp", true}, {tool::pict, "b.bmP", true}, {tool::pict, "c.bMp", true}, {tool::pict, "d.bMP", true},
    {tool::pict, "e.Bmp", true}, {tool::pict, "f.BmP", true}, {tool::pict, "g.BMp", true}, {tool::pict, "h.BMP", true},
    {tool::pict, "i.bmpx", false}, {tool::pict, "j.bm", false}, {tool::pict, "kbmp", false},
    {tool::pict, "l.png", false}, {tool::pict, "m.bmq", false}, {tool::pict, "n_bmp", false},
    {tool::pict, "o.pft", false}, {tool::pict, "p.pba", false},

    {tool::pack, "a.pba", true}, {tool::pack, "b.pbA", true}, {tool::pack, "c.pBa", true}, {tool::pack, "d.pBA", true},
    {tool::pack, "e.Pba", true}, {tool::pack, "f.PbA", true}, {tool::pack, "g.PBa", true}, {tool::pack, "h.PBA", true},
    {tool::pack, "i.pbax", false}, {tool::pack, "j.pb", false}, {tool::pack, "kpba", false},
    {tool::pack, "l.pba.000.png", false}, {tool::pack, "m.pbb", false}, {tool::pack, "n_pba", false},
    {tool::pack, "o.pft", false}, {tool::pack, "p.bmp", false},
};
// clang-format on

TEST(frontend, patterntakeseveryspellingoftheextensionandnothingelse)
{
    // One run per tool over a directory holding all of its rows, each a
    // good file of the tool's kind.
    for (tool t : {tool::font, tool::pict, tool::pack}) {
        const toolinfo info = infoof(t);
        SCOPED_TRACE(info.name);
        tempdir root;
        // Every file that should exist after the run: all the inputs first, then one PNG for each
        // row marked taken.
        std::set<std::string> files;
        for (const patterncase& c : patterncases)
            if (c.t == t) {
                root.write(std::string("d/") + c.name, info.input);
                files.insert(std::string("d/") + c.name);
            }
        toolrun run = runtool(info.program, {"d"}, root.str());
        for (const patterncase& c : patterncases) {
            if (c.t != t)
                continue;
            const bool taken = run.out.find(takenline(t, c.name)) != std::string::npos;
            EXPECT_EQ(taken, c.taken) << info.name << (c.taken ? " skipped " : " took ") << c.name;
            if (c.taken)
                files.insert("d/" + pngof(t, c.name));
        }
        // Equality catches output missing for a taken file and output made from one that should be
        // skipped, whatever the tool printed.
        EXPECT_EQ(treefiles(root.str()), files) << run.out;
    }
}

// The walk lists a directory only when its search text, the path followed
// by "\*", fits in 499 characters: a directory path of 497 characters is
// converted, one of 498 is skipped.
TEST(frontend, directorypathsofupto497charactersareconverted)
{
    if (toolrunner())
        GTEST_SKIP() << "wine's paths end at 260 characters";
    tempdir root;
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    // 404 characters: 2 for "d\", then 201 for each long name with its separator. That leaves 93
    // c's to reach 497 and 94 to reach 498. The path is split into several names because common
    // file systems limit a single name to 255.
    const std::string base = "d\\" + a + "\\" + b + "\\";
    const std::string fits = base + std::string(497 - base.size(), 'c');
    const std::string over = base + std::string(498 - base.size(), 'c');
    ASSERT_EQ(fits.size(), 497u);
    const toolinfo pack = infoof(tool::pack);
    for (const std::string& dir : {fits, over}) {
        // The tool prints backslashes, while the files are created through forward slashes, so
        // both spellings are kept.
        std::string native = dir;
        std::replace(native.begin(), native.end(), '\\', '/');
        root.write(native + "/f.pba", pack.input);
    }

    // The "r" is needed because the inputs lie three levels below d.
    toolrun run = runtool(packconvpath, {"d", "Shell", "n", "r"}, root.str());
    // The file name must follow directly after the path, since the 498-character path begins with
    // the 497-character one. The -1 is the palette index of dot, which names none.
    EXPECT_NE(
        run.out.find("processing " + fits + "\\f.pba\n" + wrotelines(fits + "\\f.pba.000.png", "Shell", -1, dot.flags)),
        std::string::npos)
        << "the directory of 497 characters was skipped";
    EXPECT_EQ(run.out.find(over), std::string::npos) << "the directory of 498 characters was converted";
    // Two inputs plus one PNG.
    EXPECT_EQ(treefiles(root.str()).size(), 3u) << "one PNG, from the directory of 497 characters";
}

}  // namespace
