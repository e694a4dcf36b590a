// Palettes as files, on the built programs: palconv's command lines, its
// export, the converters taking colours from a folder named by
// NOLVARCONV_PALETTES, and the round trip of every palette in every format.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "palettefile.h"
#include "paletteoverride.h"
#include "pngdecode.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;

// The separator of the paths palconv and the converters print.
std::string sep() { return toolrunner() ? "\\" : "/"; }

// Sets NOLVARCONV_PALETTES for the programs the test starts, while in scope.
class palettevariable {
public:
    // The last argument makes setenv replace a value that is already there. The variable is set in
    // the test's own environment, which the programs it starts inherit, so the object must exist
    // before the run it is meant for.
    explicit palettevariable(const std::string& folder) { setenv(paloverride::variable, folder.c_str(), 1); }
    // The variable is removed, not put back to an earlier value. Two of these objects must
    // therefore not overlap: the end of the inner one would leave the outer one without effect.
    ~palettevariable() { unsetenv(paloverride::variable); }
    // Copying is forbidden because a copy's destructor would unset the variable while the first
    // object is still in scope.
    palettevariable(const palettevariable&) = delete;
    palettevariable& operator=(const palettevariable&) = delete;
};

// Keeps standard error apart from the toolrun, so that tests can demand an exact text on one
// stream and silence on the other.
struct runresult {
    toolrun run;
    std::string err;
};

runresult runwitherr(const std::string& program, const std::vector<std::string>& args, const tempdir& root)
{
    // Both strings are moved out of the local result, which is not used again. The inner braces
    // fill toolrun in its order, output and then status.
    toolresult r = runwitherrors(program, args, root.str());
    return {{std::move(r.out), r.status}, std::move(r.err)};
}

// The two texts are treated differently when empty: an empty out demands that nothing at all was
// printed, while an empty err leaves standard error unchecked.
struct linecase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
};

TEST(palconv, commandlines)
{
    const std::string hint = "\nTry 'palconv --help'.\n";
    const std::string usage = "Usage: palconv list\n";
    // Asking for help wins even at the end of a complete export command, and nothing is exported.
    // The list gpl,bmp is refused as a whole although its first format is known. The two rows
    // without the hint expect a bad value to be named, and their text stops before the end of the
    // line.
    const linecase cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"export", "d", "--set", "Shell", "-h"}, 0, usage, ""},
        {{"--version"}, 0, "palconv 1.0\n", ""},
        {{}, 2, "", "palconv: a command is needed: list, export, check or sets" + hint},
        {{"frobnicate"}, 2, "", "palconv: unknown command 'frobnicate'" + hint},
        {{"export"}, 2, "", "palconv: export needs a folder" + hint},
        {{"export", "d", "e"}, 2, "", "palconv: unexpected argument 'e'" + hint},
        {{"list", "d"}, 2, "", "palconv: unexpected argument 'd'" + hint},
        {{"export", "d", "--set"}, 2, "", "palconv: --set needs a set name" + hint},
        {{"export", "d", "--set=lushdays"}, 2, "", "palconv: no palette set is named 'lushdays'"},
        {{"export", "d", "--format", "gpl,bmp"}, 2, "", "palconv: unknown format in 'gpl,bmp'"},
        {{"check", "d", "--force"}, 2, "", "palconv: unknown option '--force' for check" + hint},
        {{"list", "--set", "Shell"}, 2, "", "palconv: unknown option '--set' for list" + hint},
        {{"sets"}, 2, "", "palconv: sets needs a file or folder" + hint},
        {{"sets", "d", "--set", "Shell"}, 2, "", "palconv: unknown option '--set' for sets" + hint},
    };
    for (const linecase& c : cases) {
        // A fresh folder for each command line lets the last check of the loop show that this very
        // command wrote no file.
        tempdir root;
        runresult r = runwitherr(palconvpath, c.args, root);
        const std::string what =
            c.args.empty() ? "no arguments" : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
        EXPECT_EQ(r.run.status, c.status) << what;
        // Comparing as many characters as the row gives means the help text is checked by its
        // first line alone. Output shorter than that makes substr return less, and the comparison
        // fails without throwing.
        EXPECT_EQ(r.run.out.substr(0, c.out.size()), c.out) << what;
        if (c.out.empty()) {
            EXPECT_EQ(r.run.out, "") << what;
        }
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << what;
        EXPECT_TRUE(treefiles(root.str()).empty()) << what;
    }
}

TEST(palconv, listprintseverysetwithitspalettesintableorder)
{
    tempdir root;
    toolrun run = runtool(palconvpath, {"list"}, root.str());
    EXPECT_EQ(run.status, 0);
    std::string expected;
    for (const pplset& set : pplsets) {
        expected += std::string(set.name) + "\n";
        // The expected text comes from the same tables the programs use, so a new palette needs no
        // change here. The index is set right in six columns after two spaces: -1 follows six
        // spaces and 4294 follows four.
        for (int p = 0; p < *set.count; ++p) {
            char line[40];
            std::snprintf(line, sizeof line, "  %6d  kind %u\n", set.palettes[p].index, set.palettes[p].kind);
            expected += line;
        }
    }
    EXPECT_EQ(run.out, expected);
}

// The default export is one GIMP palette per palette, so that the folder
// can be brought back as it is; --format all writes every format.  Each
// file holds exactly what the format's writer makes.
TEST(palconv, exportwritesthechosensetsformatsandpictures)
{
    tempdir root;
    toolrun plain = runtool(palconvpath, {"export", "gpl", "--set", "morrowen"}, root.str());
    EXPECT_EQ(plain.status, 0);
    const std::string s = sep();
    // One palette in one format is counted as "1 palette file", in the singular. The picture is
    // named but not counted.
    EXPECT_EQ(plain.out, "morrowen: 1 palette file in gpl" + s + "morrowen, picture gpl" + s + "morrowen.png\n");
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"gpl/morrowen.png", "gpl/morrowen/-1.gpl"}));

    // Set names are taken in any case and in both forms, --set NAME and --set=NAME. The folders
    // and the text use the table's spelling, so shell becomes Shell and MORROWEN becomes morrowen.
    toolrun run = runtool(palconvpath, {"export", "out", "--set", "shell", "--set=MORROWEN", "--format", "all"},
                          root.str());
    EXPECT_EQ(run.status, 0);
    // Shell has 5 palettes and there are 5 formats, hence 25 files. morrowen has one palette and
    // so 5 files.
    EXPECT_EQ(run.out, "Shell: 25 palette files in out" + s + "Shell, picture out" + s +
                           "Shell.png\nmorrowen: 5 palette files in out" + s + "morrowen, picture out" + s +
                           "morrowen.png\n");
    // The two gpl files of the first export are still in the tree, so they belong in the expected
    // set as well.
    std::set<std::string> expected = {"gpl/morrowen.png", "gpl/morrowen/-1.gpl", "out/Shell.png", "out/morrowen.png"};
    for (const char* set : {"Shell", "morrowen"}) {
        // Looking up palette -1, which both sets hold, is the way to get from a set's name to its
        // table entry.
        const pplset& chosen = *pal::findpal(-1, set).set;
        for (int p = 0; p < *chosen.count; ++p) {
            const palette& pal = chosen.palettes[p];
            for (palfile::format f : palfile::formats) {
                const std::string name = std::string("out/") + set + "/" + std::to_string(pal.index) + "." +
                                         palfile::extension(f);
                expected.insert(name);
                // The comparison is wrapped in EXPECT_TRUE so that a failure prints the file's
                // name and not its binary contents. The title handed to the writer is the set and
                // the index, such as "Shell 4294".
                EXPECT_TRUE(readbytes(root.str() + "/" + name) ==
                            palfile::write(f, pal, std::string(set) + " " + std::to_string(pal.index)))
                    << name;
            }
        }
    }
    EXPECT_EQ(treefiles(root.str()), expected);
    EXPECT_TRUE(pngcheckok(root.str() + "/out/Shell/4294.png"));

    // The picture: the five palettes side by side, 12-pixel swatches with a
    // margin of 12, each palette's index in the margin above it; the left
    // half of a swatch the colour as it is, the right half over the
    // checkerboard as its alpha shows it.
    const palette& p4294 = pplsets[12].palettes[4];
    const std::string picture = root.str() + "/out/Shell.png";
    decodedpng pic = decodepng(picture);
    ASSERT_TRUE(pic.ok) << pic.error;
    // A palette is 16 swatches of 12 pixels, 192 wide, followed by a margin of 12. Five of them
    // and the first margin make 1032. The height is 12 + 192 + 12 = 216.
    EXPECT_EQ(pic.width, 12u + 5 * (192 + 12));
    EXPECT_EQ(pic.height, 216u);
    // Colour type 2 is RGB without alpha. The lambda below depends on it, since it steps through
    // the pixels three bytes at a time.
    EXPECT_EQ(pic.colortype, 2);
    EXPECT_TRUE(pngcheckok(picture));
    // Returns ints because gtest would print bytes as characters. Nothing checks x and y against
    // the picture, so the size checks above should be read first when a sample looks odd.
    auto at = [&](unsigned x, unsigned y) {
        const std::uint8_t* p = &pic.pixels[(y * pic.width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // The palette at position 4 starts at 12 + 4 * 204 = 828. The 4 must stay the position from
    // which p4294 was taken.
    const unsigned left = 12 + 4 * 204;
    // Colour 20 (row 1, column 4), opaque: the same in both halves.
    const std::vector<int> c20(p4294.colors[20], p4294.colors[20] + 3);
    // The sample lies at x = 828 + 48 + 2 = 878 and y = 12 + 12 + 5 = 29. Within a 12-pixel
    // swatch, offset 2 is in the left half and offset 9 in the right half.
    EXPECT_EQ(at(left + 4 * 12 + 2, 12 + 12 + 5), c20);
    EXPECT_EQ(at(left + 4 * 12 + 9, 12 + 12 + 5), c20);
    // Colour 0, alpha 0: its colour on the left, the checkerboard's light
    // then dark grey on the right.
    ASSERT_EQ(p4294.colors[0][3], 0);
    EXPECT_EQ(at(left + 1, 12 + 1), std::vector<int>(p4294.colors[0], p4294.colors[0] + 3));
    // Both samples sit at offset 7, in the right half. Rows 1 and 7 of the swatch fall in
    // different squares of the checkerboard: 140 in the upper one and 204 in the lower.
    EXPECT_EQ(at(left + 7, 12 + 1), (std::vector<int>{140, 140, 140}));
    EXPECT_EQ(at(left + 7, 12 + 7), (std::vector<int>{204, 204, 204}));
    // The label "4294": the top bar of the 4 is lit at its sides only, the
    // 2's whole; below the labels, the margin is bare.
    const std::vector<int> lit = {204, 204, 204};
    const std::vector<int> bare = {48, 48, 48};
    // Characters of the label are 8 pixels apart, so left + 8 + 2 is the same spot in the 2 as
    // left + 2 is in the 4. Row 11 is the last row of the margin before the swatches start.
    EXPECT_EQ(at(left + 0, 1), lit);
    EXPECT_EQ(at(left + 2, 1), bare);
    EXPECT_EQ(at(left + 4, 1), lit);
    EXPECT_EQ(at(left + 8 + 2, 1), lit);
    EXPECT_EQ(at(left + 2, 11), bare);
    // morrowen's palettes are all of alpha 0: still every colour shows.
    decodedpng morrowen = decodepng(root.str() + "/out/morrowen.png");
    ASSERT_TRUE(morrowen.ok) << morrowen.error;
    const palette& m = pplsets[16].palettes[0];
    // Row 5, column 7 is colour 5 * 16 + 7 = 87. The sample is at x = 98, y = 77, which is offset
    // 2 in the swatch and so in the half that ignores alpha.
    const std::uint8_t* shown = &morrowen.pixels[((12 + 12 * 5 + 5) * morrowen.width + 12 + 12 * 7 + 2) * 3];
    EXPECT_EQ(std::vector<int>(shown, shown + 3), std::vector<int>(m.colors[87], m.colors[87] + 3));
}

// A DIR that is not a folder stops the export at its one line.
TEST(palconv, exportintoafilestopsatoneline)
{
    tempdir root;
    root.write("taken", "a file");
    runresult r = runwitherr(palconvpath, {"export", "taken"}, root);
    // Status 1 stands for a command that was understood but failed. The command-line mistakes in
    // the table above give 2.
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(r.err, "palconv: taken: not a folder\n");
    EXPECT_EQ(treefiles(root.str()), std::set<std::string>{"taken"});
}

// As a user who may not write DIR's parent, or DIR: the system's cause.
// Run as nobody in a forked child when the test runs as the superuser.
TEST(palconv, exportwherethefoldermaynotbewrittensayspermissiondenied)
{
    // Changing to another user takes superuser rights, and the superuser passes permission checks,
    // so the refusal can only be provoked by starting as one and then giving it up.
    if (toolrunner() || geteuid() != 0)
        GTEST_SKIP() << "needs to run palconv as another user (the superuser may)";
    constexpr uid_t nobody = 65534;
    tempdir root;
    root.write("locked/x", "");
    // The other user has to enter this folder and run the tool from it, but must not be able to
    // write in it.
    ASSERT_EQ(chmod(root.str().c_str(), 0755), 0);
    // Mode 0555 lets anyone list and enter the folder but gives nobody write permission, so making
    // a folder inside it fails with the cause the test looks for.
    ASSERT_EQ(chmod((root.str() + "/locked").c_str(), 0555), 0);
    const std::string tool = root.str() + "/palconv";
    // The copy lies where the other user can certainly reach it, whatever the permissions on the
    // folders that lead to the built program.
    std::filesystem::copy_file(palconvpath, tool);
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    struct denied {
        const char* dir;
        const char* line;
    };
    // In the first case DIR does not exist and its parent refuses it. In the second DIR exists, so
    // the error names the set's folder inside it.
    for (const denied& d : {denied{"locked/new", "palconv: locked/new: cannot be made: Permission denied\n"},
                            denied{"locked", "palconv: locked/Shell: cannot be made: Permission denied\n"}}) {
        const std::string err = root.str() + "/err.txt";
        const pid_t child = fork();
        if (child == 0) {
            // The file is opened before the rights are given up, because the other user could not
            // create it in this folder. The open descriptor stays usable afterwards.
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // The order matters: groups and group id go first, since after setuid the process may
            // no longer change them. The chain stops at the first call that fails.
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(root.str().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
                setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(126);
            // execl returns only on failure. Ending with _exit keeps the child from running the
            // parent's cleanup, such as the removal of the tempdir. The codes 126 and 127 cannot
            // be confused with the 1 expected from palconv.
            execl(tool.c_str(), tool.c_str(), "export", d.dir, "--set", "Shell", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << d.dir << ": status " << status;
        EXPECT_EQ(readbytes(err), d.line);
        std::filesystem::remove(err);
    }
}

TEST(palconv, refusestoreplacefilesunlessforced)
{
    tempdir root;
    ASSERT_EQ(runtool(palconvpath, {"export", "out", "--set", "morrowen", "--format", "pal"}, root.str()).status, 0);
    // The changed text makes a replaced file visible. Exporting over an untouched one would write
    // the same bytes again.
    root.write("out/morrowen/-1.pal", "edited by hand");
    const std::map<std::string, filestate> before = treestate(root.str());

    runresult again = runwitherr(palconvpath, {"export", "out", "--set", "morrowen", "--format", "pal"}, root);
    EXPECT_EQ(again.run.status, 1);
    const std::string s = sep();
    // Both files get a line, so the export does not stop at the first one it refuses.
    EXPECT_EQ(again.err, "palconv: out" + s + "morrowen" + s +
                             "-1.pal: already exists (--force replaces it)\n"
                             "palconv: out" +
                             s + "morrowen.png: already exists (--force replaces it)\n");
    EXPECT_EQ(treestate(root.str()), before);

    toolrun forced =
        runtool(palconvpath, {"export", "out", "--set", "morrowen", "--format", "pal", "--force"}, root.str());
    EXPECT_EQ(forced.status, 0);
    // No title is given although the export has one. The JASC format has no field for a name, so
    // the bytes are the same either way.
    EXPECT_EQ(readbytes(root.str() + "/out/morrowen/-1.pal"),
              palfile::write(palfile::format::pal, pplsets[16].palettes[0], ""));

    if (toolrunner())
        return;  // no POSIX links under wine
    // --force never writes through a link: it is refused and left alone.
    root.write("elsewhere", "not palconv's");
    std::filesystem::remove(root.path() / "out/morrowen/-1.pal");
    // A link's target is resolved from the folder that holds the link, so ../../elsewhere leads
    // from out/morrowen to the file at the root.
    std::filesystem::create_symlink("../../elsewhere", root.path() / "out/morrowen/-1.pal");
    runresult linked =
        runwitherr(palconvpath, {"export", "out", "--set", "morrowen", "--format", "pal", "--force"}, root);
    EXPECT_EQ(linked.run.status, 1);
    // One line is expected and not two: the picture, an ordinary file, is replaced under --force
    // while the link beside it is refused.
    EXPECT_EQ(linked.err, "palconv: out/morrowen/-1.pal: cannot be written\n");
    EXPECT_EQ(readbytes(root.str() + "/elsewhere"), "not palconv's");
    EXPECT_TRUE(std::filesystem::is_symlink(root.path() / "out/morrowen/-1.pal"));
}

// A bitmap of all 256 values whose PNG carries the palette's own alpha.
storedbitmap allvalues(std::int32_t index)
{
    // y * 16 + x runs from 0 to 15 * 16 + 15 = 255 and gives each value once, so a wrong entry
    // anywhere in the palette can show.
    return makebitmap(
        16, 16, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(y * 16 + x); }, BMA_TRANSLUCENT,
        index);
}

// Exported in each format, every palette converts to the same bytes as the
// built-in one.
TEST(palettevariable, exportedpalettesconverttothesamepngs)
{
    tempdir root;
    for (const pplset& set : pplsets) {
        std::vector<std::string> records;
        // One record per palette, in table order, makes the number in a PNG's name the palette's
        // position in its set.
        for (int p = 0; p < *set.count; ++p)
            records.push_back(pbmprecord(allvalues(set.palettes[p].index)));
        root.write(std::string("in/") + set.name + "/all.pba", pbmastream(records));
    }
    // Each pass writes its PNGs over those of the pass before, so their bytes are read into the
    // map straight after the run. The keys look like Shell/all.pba.000.png.
    auto convertall = [&](std::map<std::string, std::string>& pngs, std::map<std::string, std::string>& outs) {
        for (const pplset& set : pplsets) {
            toolrun run = runtool(packconvpath, {std::string("in/") + set.name, set.name}, root.str());
            EXPECT_EQ(run.status, 0);
            outs[set.name] = run.out;
            for (int p = 0; p < *set.count; ++p) {
                char name[32];
                std::snprintf(name, sizeof name, "/all.pba.%03d.png", p);
                pngs[std::string(set.name) + name] = readbytes(root.str() + "/in/" + set.name + name);
            }
        }
    };
    std::map<std::string, std::string> builtin;
    std::map<std::string, std::string> builtinout;
    convertall(builtin, builtinout);
    // The number of palettes over all sets. It keeps the comparison below from passing on a map
    // that is short or empty, and has to be changed when the tables gain or lose a palette.
    ASSERT_EQ(builtin.size(), 245u);

    for (palfile::format f : palfile::formats) {
        const std::string folder = std::string("pals-") + palfile::extension(f);
        ASSERT_EQ(runtool(palconvpath, {"export", folder, "--format", palfile::extension(f)}, root.str()).status, 0);
        // The export has to come first: the folder must be complete before the variable names it.
        // The object goes at the end of each turn, so the next export runs without it.
        palettevariable variable(folder);
        std::map<std::string, std::string> pngs;
        std::map<std::string, std::string> outs;
        convertall(pngs, outs);
        EXPECT_EQ(outs, builtinout) << palfile::extension(f);
        // Going through the built-in map catches a missing PNG, because pngs[name] then yields an
        // empty string. The check that bytes is not empty keeps two empty strings from counting as
        // equal.
        for (const auto& [name, bytes] : builtin) {
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(pngs[name] == bytes) << name << " differs with " << palfile::extension(f) << " files";
        }
    }
}

// A palette file with colours of its own, in a format with alpha (PNG)
// and one without (ACT).
std::string ownpalette(const char* setName, std::int32_t index, palfile::format f)
{
    // This is a copy, so the colours set below leave the built-in table as it was.
    palette pal = *pal::findpal(index, setName).pal;
    for (int c = 0; c < 256; ++c) {
        pal.colors[c][0] = static_cast<std::uint8_t>(255 - c);
        pal.colors[c][1] = static_cast<std::uint8_t>(c / 2);
        pal.colors[c][2] = 200;
        // Alpha wraps at 256: colour 10 gets 30 and colour 100 gets 300 - 256 = 44. The test that
        // reads the PNG back computes it with the same cast.
        pal.colors[c][3] = static_cast<std::uint8_t>(c * 3);
    }
    return palfile::write(f, pal, "own");
}

// setName names the palette folder and the table entry. The arguments may spell the set
// differently or leave it out, as the fontconv row does. Where nothing is to be written, output
// stays empty.
struct toolcase {
    const char* program;
    std::vector<std::string> args;
    const char* setName;
    std::string input;   // relative path
    std::string output;  // relative path of the one PNG
};

TEST(palettevariable, eachtooltakesthefilescolours)
{
    // The index has to be one that all three sets hold, because a file for a palette the set lacks
    // is refused, as 1976 is for Shell in abadfolderconvertsnothing.
    const storedbitmap image = allvalues(1136);
    const std::string stream = pbmastream({pbmprecord(image)});
    const toolcase cases[] = {
        {fontconvpath, {"d"}, "Shell", "d/f.pft", "d/f.pft.000.png"},
        {pictconvpath, {"d", "LUSHDAY"}, "lushday", "d/p.bmp", "d/p.png"},
        {packconvpath, {"d", "badlandsday"}, "badlandsday", "d/a.pba", "d/a.pba.000.png"},
    };
    for (palfile::format f : {palfile::format::act, palfile::format::png}) {
        for (const toolcase& c : cases) {
            SCOPED_TRACE(std::string(c.setName) + " " + palfile::extension(f));
            tempdir root;
            // The same image is packed as each tool expects it: the stream inside a font file, a
            // single bare record, or the stream alone.
            root.write(c.input, c.input.ends_with(".pft")   ? fontfilebytes(stream)
                                : c.input.ends_with(".bmp") ? pbmprecord(image)
                                                            : stream);
            const std::string file = std::string("pals/") + c.setName + "/1136." + palfile::extension(f);
            root.write(file, ownpalette(c.setName, 1136, f));
            // A stray text file like this one is tolerated. A name made of an index and an unknown
            // ending, such as 506.txt, is refused in nothingisignoredinsilence.
            root.write(std::string("pals/") + c.setName + "/README.txt", "not a palette");
            // This run must come before the variable is set. The second run writes the same PNG
            // again, so the one decoded below shows the file's colours while the console text
            // stays the same.
            toolrun plain = runtool(c.program, c.args, root.str());
            {
                palettevariable variable("pals");
                toolrun run = runtool(c.program, c.args, root.str());
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.out, plain.out);
            }
            // The PNG shows the file's colours, and its alpha where the file
            // has it, else the built-in alpha.
            const palette builtin = *pal::findpal(1136, c.setName).pal;
            decodedpng png = decodepng(root.str() + "/" + c.output);
            ASSERT_TRUE(png.ok) << png.error;
            // 256 entries of three bytes, then one alpha byte for each. These are ASSERTs because
            // the loop indexes both without further checks.
            ASSERT_EQ(png.plte.size(), 768u);
            ASSERT_EQ(png.trns.size(), 256u);
            for (int v = 0; v < 256; ++v) {
                const std::uint8_t alpha =
                    f == palfile::format::png ? static_cast<std::uint8_t>(v * 3) : builtin.colors[v][3];
                // Colour 10 must read 245, 5, 200, with alpha 30 from the PNG file or the built-in
                // alpha with the ACT file.
                ASSERT_EQ(std::vector<int>({png.plte[v * 3], png.plte[v * 3 + 1], png.plte[v * 3 + 2], png.trns[v]}),
                          (std::vector<int>{255 - v, v / 2, 200, alpha}))
                    << "colour " << v;
            }
            EXPECT_TRUE(pngcheckok(root.str() + "/" + c.output));
        }
    }
}

// A bad folder: one line per problem on standard error, status 2, nothing on
// standard output and nothing written.
TEST(palettevariable, abadfolderconvertsnothing)
{
    const std::string stream = pbmastream({pbmprecord(allvalues(5150))});
    const std::string s = sep();
    const toolcase cases[] = {
        {fontconvpath, {"d"}, "Shell", "d/f.pft", ""},
        {pictconvpath, {"d", "shell"}, "Shell", "d/p.bmp", ""},
        {packconvpath, {"d"}, "Shell", "d/a.pba", ""},
    };
    for (const toolcase& c : cases) {
        tempdir root;
        const std::string name = std::filesystem::path(c.program).filename().string();
        SCOPED_TRACE(name);
        root.write(c.input, c.input.ends_with(".pft")   ? fontfilebytes(stream)
                            : c.input.ends_with(".bmp") ? pbmprecord(allvalues(5150))
                                                        : stream);
        std::string gpl = palfile::write(palfile::format::gpl, pplsets[12].palettes[2], "x");
        gpl.replace(gpl.find("\n"), 1, "\nColumns: 300\n");
        // The folder is found although its case differs from the set's name. Messages show the
        // path as it is on disk, but the set as the table spells it.
        root.write("pals/SHELL/5150.gpl", gpl);
        root.write("pals/SHELL/4294.pal", "JASC-PAL\r\n0100\r\n16\r\n");
        // The contents are a proper palette PNG. The file is refused for its name alone, since
        // Shell has no palette 1976.
        root.write("pals/SHELL/1976.png", palfile::write(palfile::format::png, pplsets[12].palettes[2], ""));
        const auto before = treestate(root.str());

        palettevariable variable("pals");
        runresult r = runwitherr(c.program, c.args, root);
        EXPECT_EQ(r.run.status, 2);
        EXPECT_EQ(r.run.out, "");
        const std::string dir = "pals" + s + "SHELL" + s;
        // The problems come in order of file name, not in the order the files were written, and
        // the closing line follows once. Reading goes on after a bad file so that one run shows
        // them all.
        EXPECT_EQ(r.err, name + ": " + dir + "1976.png: the set Shell holds no palette 1976\n" + name + ": " + dir +
                             "4294.pal:3: the palette holds 16 colours, not 256: add colours up to 256 in a paint program "
                             "(values 16 to 255 of a bitmap show the colours added)\n" + name + ": " + dir +
                             "5150.gpl:2: Columns must be a number from 0 to 256\n" + name +
                             ": nothing converted: the palette files above must be mended, or NOLVARCONV_PALETTES "
                             "unset\n");
        EXPECT_EQ(treestate(root.str()), before);
    }
}

TEST(palettevariable, emptyorunknownsetchangesnothing)
{
    tempdir root;
    root.write("d/p.bmp", pbmprecord(allvalues(-1)));
    // This file would be refused if it were read. The run succeeds, so with a set the tables do
    // not know, the palette folder is left alone.
    root.write("pals/nosuchset/-1.gpl", "junk");
    toolrun plain = runtool(pictconvpath, {"d", "nosuchset"}, root.str());
    // The empty string leaves the variable set but without a folder, which must behave like no
    // variable at all.
    for (const char* folder : {"", "pals"}) {
        palettevariable variable(folder);
        toolrun run = runtool(pictconvpath, {"d", "nosuchset"}, root.str());
        EXPECT_EQ(run.status, 0) << folder;
        EXPECT_EQ(run.out, plain.out) << folder;
    }
}

// A folder without the chosen set's folder is a warning: the conversion
// goes on with the built-in colours.  A misspelt set folder or a file of an
// unknown format is refused like any other problem.
TEST(palettevariable, nothingisignoredinsilence)
{
    tempdir root;
    root.write("d/p.bmp", pbmprecord(allvalues(506)));
    // The folder has a palette for lushday and nothing for Shell, so the first run gets the
    // warning and the second, with lushday, finds its set folder.
    root.write("pals/lushday/506.hex", palfile::write(palfile::format::hex, pplsets[6].palettes[0], ""));
    toolrun plain = runtool(pictconvpath, {"d", "Shell"}, root.str());
    const auto before = treestate(root.str());
    palettevariable variable("pals");
    runresult warned = runwitherr(pictconvpath, {"d", "Shell"}, root);
    EXPECT_EQ(warned.run.status, 0);
    EXPECT_EQ(warned.run.out, plain.out);
    // The warning goes to standard error, so a script that reads standard output sees the same
    // text as without the variable.
    EXPECT_EQ(warned.err, "pictconv: warning: pals: no folder for the set Shell: its built-in colours are used\n");

    const std::string s = sep();
    // The misspelt folder stops the run even though lushday has a folder of its own with a good
    // 506.hex in it.
    root.write("pals/lushdya/506.gpl", "misspelt");
    root.write("pals/lushday/506.txt", "a palette of another format");
    // The earlier runs left this PNG behind. Without removing it, the last check could not tell
    // whether the refused run wrote one.
    std::filesystem::remove(root.path() / "d/p.png");
    runresult refused = runwitherr(pictconvpath, {"d", "lushday"}, root);
    EXPECT_EQ(refused.run.status, 2);
    EXPECT_EQ(refused.run.out, "");
    // The folder with the unknown name is reported before the files of the chosen set, although
    // lushday sorts before lushdya.
    EXPECT_EQ(refused.err, "pictconv: pals" + s + "lushdya: no palette set is named 'lushdya' (palconv list shows the sets)\n"
                           "pictconv: pals" + s + "lushday" + s +
                           "506.txt: not a palette file: the name must be <index>.<ext>, <ext> one of gpl, pal, act, "
                           "png, hex\n"
                           "pictconv: nothing converted: the palette files above must be mended, or "
                           "NOLVARCONV_PALETTES unset\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "d/p.png"));
    (void)before;
}

TEST(palconv, checkreadsafolderastheconvertersdo)
{
    tempdir root;
    ASSERT_EQ(runtool(palconvpath, {"export", "pals", "--set", "Shell", "--set", "iceday"}, root.str()).status, 0);
    ASSERT_EQ(runtool(palconvpath, {"export", "more", "--set", "Shell", "--format", "png"}, root.str()).status, 0);
    // Palette 5150 now has two files. Both are listed for the colours, and the alpha comes from
    // the PNG because a GIMP palette has none.
    std::filesystem::copy_file(root.path() / "more/Shell/5150.png", root.path() / "pals/Shell/5150.png");
    toolrun good = runtool(palconvpath, {"check", "pals", "--set", "shell"}, root.str());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "Shell: 5 of 5 palettes from files\n"
                        "      -2  colours from -2.gpl, alpha built in\n"
                        "      -1  colours from -1.gpl, alpha built in\n"
                        "    1136  colours from 1136.gpl, alpha built in\n"
                        "    4294  colours from 4294.gpl, alpha built in\n"
                        "    5150  colours from 5150.gpl 5150.png, alpha from 5150.png\n");
    toolrun all = runtool(palconvpath, {"check", "pals"}, root.str());
    EXPECT_EQ(all.status, 0);
    // 37 is the length of this line with its line break. The sets with folders are reported in
    // turn, and iceday comes before Shell.
    EXPECT_EQ(all.out.substr(0, 37), "iceday: 14 of 14 palettes from files\n");
    // A set of one palette: the noun agrees with the count.
    ASSERT_EQ(runtool(palconvpath, {"export", "one", "--set", "morrowen"}, root.str()).status, 0);
    toolrun one = runtool(palconvpath, {"check", "one", "--set", "morrowen"}, root.str());
    // Takes the first line with its line break. If there were none, npos + 1 would wrap to 0 and
    // the empty string would fail the comparison.
    EXPECT_EQ(one.out.substr(0, one.out.find('\n') + 1), "morrowen: 1 of 1 palette from files\n");
    // Checking the whole folder says nothing of sets that have no folder in it. Naming such a set,
    // as the next run does, gives the warning, still with status 0.
    EXPECT_EQ(all.out.find("warning"), std::string::npos);
    toolrun without = runtool(palconvpath, {"check", "pals", "--set", "lushday"}, root.str());
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.out, "warning: pals: no folder for the set lushday: its built-in colours are used\n");

    toolrun missing = runtool(palconvpath, {"check", "nothing"}, root.str());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "nothing: cannot be read: No such file or directory\n");

    root.write("pals/iceday/504.act", std::string(10, 'x'));
    // The empty file is there to create the misspelt folder. The folder is reported and its
    // contents are not, and this happens even though --set asks for another set.
    root.write("pals/icedya/504.gpl", "");
    const std::string s = sep();
    toolrun bad = runtool(palconvpath, {"check", "pals", "--set", "ICEDAY"}, root.str());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "pals" + s + "icedya: no palette set is named 'icedya' (palconv list shows the sets)\n" + "pals" +
                           s + "iceday" + s + "504.act: not an Adobe colour table: 10 bytes, not 768 or 772\n");
}

// Palette 506 is held by lushday and lushnight alone, 503 by twelve sets
// and Shell's 1136 by Shell and Shelle3.  A font follows Shell whatever
// the set; a .bmp that is not an asset file is passed over in a folder and
// an error when named.
TEST(palconv, setsnamesthesetsthatholdeverypalette)
{
    tempdir root;
    // The four pixels are all 1, since this test depends on nothing but the palette index.
    auto image = [](std::int32_t index) { return makebitmap(2, 2, [](auto, auto) { return 1; }, 0, index); };
    root.write("art/tree.bmp", pbmprecord(image(506)));
    root.write("art/sub/icons.pba", pbmastream({pbmprecord(image(503)), pbmprecord(image(506))}));
    root.write("art/sub/letters.pft", fontfilebytes(pbmastream({pbmprecord(image(1136)), pbmprecord(image(506))})));
    root.write("art/photo.bmp", "BM not an asset file");

    toolresult all = runwitherrors(palconvpath, {"sets", "-r", "art"}, root.str());
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, "");
    // The 3 bitmaps are tree.bmp and the two in icons.pba; the font's two are counted apart. Of
    // those, 1136 is in Shell and 506 is not, so 1 falls back. alienday has 503 but lacks 506,
    // which two of the 3 bitmaps use.
    const std::string head = "1 file passed over: not an asset file the converters read\n"
                             "1 font file, 2 bitmaps: fonts always use Shell; 1 would fall back to -1 (palette 506 missing)\n"
                             "3 bitmaps in 2 files name 2 palettes: 503 506\n"
                             "  lushday        holds every palette\n"
                             "  lushnight      holds every palette\n"
                             "  alienday       2 of 3 bitmaps would fall back to -1 (palette 506 missing)\n";
    EXPECT_EQ(all.out.substr(0, head.size()), head);
    // Searched for and not compared in place, so the test does not depend on where Shell stands
    // among the sets that lack something.
    EXPECT_NE(all.out.find("\n  Shell          3 of 3 bitmaps would fall back to -1 (palettes 503 506 missing)\n"),
              std::string::npos);
    EXPECT_TRUE(all.out.ends_with("\nsets holding every palette: lushday lushnight\n")) << all.out;

    // Without -r the subfolder is not read; a named file is taken alone.
    EXPECT_TRUE(runtool(palconvpath, {"sets", "art/sub/icons.pba"}, root.str())
                    .out.starts_with("2 bitmaps in 1 file name 2 palettes: 503 506\n"));
    // tree.bmp is the one bitmap read here. The text is searched for because a line about
    // photo.bmp, which lies in the same folder, may come before it.
    toolresult top = runwitherrors(palconvpath, {"sets", "art"}, root.str());
    EXPECT_NE(top.out.find("1 bitmap in 1 file names 1 palette: 506\n"), std::string::npos) << top.out;

    // Palette files with problems make the converters refuse that set.
    root.write("pals/lushday/506.gpl", "not a palette");
    {
        palettevariable variable(root.str() + "/pals");
        toolrun withfiles = runtool(palconvpath, {"sets", "-r", "art"}, root.str());
        EXPECT_NE(withfiles.out.find("  lushday        holds every palette; its palette files have problems (palconv "
                                     "check)\n"),
                  std::string::npos);
        // lushday still has its palettes but leaves the closing line, because a conversion with it
        // would be refused. lushnight has no folder here and keeps its built-in colours.
        EXPECT_TRUE(withfiles.out.ends_with("\nsets holding every palette: lushnight\n")) << withfiles.out;
    }

    const std::string s = sep();
    // The two bad names do not stop the run: the font is still read and reported on, and the
    // status of 1 tells of the errors.
    toolresult named = runwitherrors(palconvpath, {"sets", "art/photo.bmp", "art/none", "art/sub/letters.pft"}, root.str());
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "palconv: art" + s + "photo.bmp: not an asset file the converters read\n"
                         "palconv: art" + s + "none: no such file or folder\n");
    // Fonts do not depend on the chosen set, so with nothing but a font read there is no bitmap to
    // choose a set for.
    EXPECT_TRUE(named.out.ends_with("no bitmap or array files: any set will do\n")) << named.out;
}

// DIR/<set> swapped for a link to a folder outside DIR while palconv
// writes into it: the files go on into the folder palconv made and holds,
// none through the link.  Swapped before palconv enters it: refused.
TEST(palconv, afolderswappedforalinkduringexportsendsnothingoutside)
{
    if (toolrunner())
        GTEST_SKIP() << "no POSIX links under wine";
    // files lists what must exist besides outside/keep, which the loop adds for both cases.
    struct swapcase {
        const char* at;
        int status;
        std::set<std::string> files;
    };
    const swapcase cases[] = {
        {"created:2", 0, {"out/Shell.png", "out/moved/-1.gpl", "out/moved/-2.gpl", "out/moved/1136.gpl",
                          "out/moved/4294.gpl", "out/moved/5150.gpl"}},
        {"enter", 1, {}},
    };
    for (const swapcase& c : cases) {
        tempdir root;
        // Gives the link a real folder to point to. A file sent through the link would appear
        // under outside in the tree and fail the comparison.
        root.write("outside/keep", "");
        setenv("CONV_SEAM_AT", c.at, 1);
        // mkdir -p lets the command work whether or not out/Shell is there yet. The folder moves
        // to out/moved and the link takes its name; ../outside is resolved from out, so it leads
        // to the folder beside it.
        setenv("CONV_SEAM_RUN", "mkdir -p out/Shell && mv out/Shell out/moved && ln -s ../outside out/Shell", 1);
        runresult r = runwitherr(PALCONV_SEAM_PATH, {"export", "out", "--set", "Shell"}, root);
        // Both variables are removed before the checks, so that programs started by later tests do
        // not inherit them.
        unsetenv("CONV_SEAM_AT");
        unsetenv("CONV_SEAM_RUN");
        EXPECT_EQ(r.run.status, c.status) << c.at << ": " << r.err;
        std::set<std::string> expected = c.files;
        expected.insert("outside/keep");
        // In the first case the five palettes lie under out/moved, the new name of the folder
        // palconv holds, and the picture is written as usual. In the second there is no picture
        // either: once the set's folder is refused, nothing of the set is written.
        EXPECT_EQ(treefiles(root.str()), expected) << c.at;
        // The link must still stand: palconv may neither follow it nor put a folder in its place.
        EXPECT_TRUE(std::filesystem::is_symlink(root.path() / "out/Shell")) << c.at;
        if (c.status == 1) {
            EXPECT_EQ(r.err, "palconv: out/Shell: not a folder\n");
        }
    }
}

}  // namespace
