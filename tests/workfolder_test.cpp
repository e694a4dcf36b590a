// The converters with NOLVARCONV_OUTPUT: every PNG below the working folder
// at its mirrored path, byte for byte what the run beside the inputs
// writes, its line naming it, and nothing written into the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;
namespace fs = std::filesystem;

// One converter under test: how to start it, which inputs it takes and the arguments that make it
// recurse.
struct tooldesc {
    const char* name;
    const char* program;
    const char* extension;
    std::vector<std::string> args;  // after the path
};

// The last argument of each entry switches recursion on by being there: fontconv recurses from
// argc 4 (tree, n, r) and packconv from argc 5 (tree, Shell, y, r). Without it the inputs below
// game/art would not be visited.
const tooldesc tools[] = {
    {"fontconv", fontconvpath, "pft", {"n", "r"}},
    {"pictconv", pictconvpath, "bmp", {"Shell", "n", "r"}},
    {"packconv", packconvpath, "pba", {"Shell", "y", "r"}},
};

// Builds a good input from three bitmaps 3, 4 and 5 pixels wide whose values are x + y + i, so no
// two are alike and swapped PNG numbers would show in the bytes. A bmp holds the first bitmap
// alone; the other two kinds hold all three.
std::string input(const tooldesc& tool)
{
    std::vector<std::string> records;
    for (std::uint32_t i = 0; i < 3; ++i)
        records.push_back(pbmprecord(makebitmap(3 + i, 2, [i](std::uint32_t x, std::uint32_t y) { return x + y + i; })));
    const std::string ext = tool.extension;
    return ext == "bmp" ? records[0] : ext == "pft" ? fontfilebytes(pbmastream(records)) : pbmastream(records);
}

// A game tree of two levels, an input that does not load among them.
void buildgame(const tempdir& root, const tooldesc& tool)
{
    const std::string ext = tool.extension;
    root.write("game/top." + ext, input(tool));
    root.write("game/art/deep/inner." + ext, input(tool));
    root.write("game/art/broken." + ext, "nothing of the kind");
}

// Every PNG below dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> pngsbelow(const fs::path& dir)
{
    std::map<std::string, std::string> found;
    // A missing folder gives an empty map, so a run that wrote nothing fails a comparison instead
    // of throwing from the iterator.
    if (!fs::exists(dir))
        return found;
    // The iterator does not enter linked folders, so only PNGs in real folders below dir are
    // found.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".png")
            found[fs::relative(entry.path(), dir).string()] = readbytes(entry.path());
    return found;
}

std::vector<std::string> arguments(const tooldesc& tool, const std::string& tree)
{
    std::vector<std::string> args{tree};
    args.insert(args.end(), tool.args.begin(), tool.args.end());
    return args;
}

void replaceall(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Gives the folders their write bits back, so the tree's state after a run is taken under the same
// modes as the state before it.
void makewritable(const fs::path& dir)
{
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
}

class workfolder : public testing::TestWithParam<tooldesc> {};

// The tree as typed, and where its PNGs land below the working folder.
struct spelling {
    // What the tool gets on its command line.
    std::string tree;
    // The same folder relative to the working folder: no leading ./ or /, and no slash at the end.
    std::string landing;
};

TEST_P(workfolder, everypngliesatitsmirroredpathandthetreeisonlyread)
{
    const tooldesc& tool = GetParam();
    tempdir beside;
    buildgame(beside, tool);
    // The reference run, without a working folder: its PNGs and output lines are what the runs
    // below are held against.
    const toolresult expected = runwitherrors(tool.program, arguments(tool, "game"), beside.str());
    const std::map<std::string, std::string> pngs = pngsbelow(beside.path() / "game");
    // Two inputs load, with one bitmap each for bmp and three each otherwise, hence 2 or 6. The
    // check also keeps two empty maps from passing as equal later.
    ASSERT_EQ(pngs.size(), tool.extension == std::string("bmp") ? 2u : 6u);

    tempdir root;
    buildgame(root, tool);
    const std::string absolute = (root.path() / "game").string();
    // The absolute path loses its first slash, because joining an absolute path with / would
    // replace root/work instead of extending it.
    const spelling spellings[] = {
        {"game", "game"},
        {"./game/", "game"},
        {absolute, absolute.substr(1)},
    };
    for (const spelling& given : spellings) {
        SCOPED_TRACE(given.tree);
        const std::map<std::string, filestate> before = treestate((root.path() / "game").string());
        // With these bits off, an ordinary user's attempt to create a file directly in game or
        // game/art fails; comparing the tree's state afterwards is the second check.
        fs::permissions(root.path() / "game", fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(root.path() / "game/art", fs::perms::owner_write, fs::perm_options::remove);
        // The lambda ends the life of output with the run, so the checks happen outside it. The
        // value ends in a slash, yet the lines expected below have a single separator after work.
        const toolresult run = [&] {
            environment output("NOLVARCONV_OUTPUT", "work/");
            return runwitherrors(tool.program, arguments(tool, given.tree), root.str());
        }();
        makewritable(root.path() / "game");
        EXPECT_EQ(treestate((root.path() / "game").string()), before);
        EXPECT_EQ(pngsbelow(root.path() / "work" / given.landing), pngs);

        // The same lines, the PNGs' named in the working folder.
        std::string lines = expected.out;
        std::string landing = given.landing;
        std::replace(landing.begin(), landing.end(), '/', '\\');
        // The order counts: this call puts in the tree as typed, and the next two look for that
        // spelling. For ./game/ the line "attempting to write game\top.png" first names
        // ./game/\top.png, then work\game\top.png. Input names keep the typed spelling.
        replaceall(lines, "game\\", given.tree + "\\");
        replaceall(lines, "attempting to write " + given.tree + "\\", "attempting to write work\\" + landing + "\\");
        replaceall(lines, "unable to open " + given.tree + "\\", "unable to open work\\" + landing + "\\");
        EXPECT_EQ(run.out, lines);
        EXPECT_EQ(run.err, expected.err);
        // The input that does not load leaves the status at 0.
        EXPECT_EQ(run.status, 0);
        // game and ./game/ land in the same place, so PNGs left from one round would hide missing
        // ones in the next.
        fs::remove_all(root.path() / "work");
    }
}

// A folder that is the tree, lies inside it or holds it, however its path
// is spelt, is refused before anything is converted.
TEST_P(workfolder, afolderthatisnotapartfromthetreeisrefused)
{
    const tooldesc& tool = GetParam();
    tempdir root;
    buildgame(root, tool);
    // alias leads to game, so alias/work lies inside the tree although its spelling does not say
    // so.
    fs::create_directory_symlink("game", root.path() / "alias");
    const struct {
        const char* folder;
        const char* said;
    } cases[] = {
        {"game", "NOLVARCONV_OUTPUT 'game' is the tree 'game' or lies inside it"},
        {"game/art", "NOLVARCONV_OUTPUT 'game/art' is the tree 'game' or lies inside it"},
        {"game/new/work", "NOLVARCONV_OUTPUT 'game/new/work' is the tree 'game' or lies inside it"},
        {"alias/work", "NOLVARCONV_OUTPUT 'alias/work' is the tree 'game' or lies inside it"},
        {".", "NOLVARCONV_OUTPUT '.' holds the tree 'game'"},
        {"nowhere/work", "NOLVARCONV_OUTPUT 'nowhere/work' cannot be made or opened"},
    };
    // Taken after the link is made, so the link cannot count as a change.
    const std::set<std::string> files = treefiles(root.str());
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.folder);
        environment output("NOLVARCONV_OUTPUT", refused.folder);
        const toolresult run = runwitherrors(tool.program, arguments(tool, "game"), root.str());
        EXPECT_EQ(run.status, 2);
        // Empty output shows the refusal came before the tool printed even its opening usage
        // lines.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(tool.name) + ": " + refused.said + ": nothing converted\n");
        EXPECT_EQ(treefiles(root.str()), files);
        // Refusing game/new/work must not leave a game/new behind from trying to make it.
        EXPECT_FALSE(fs::exists(root.path() / "game/new"));
    }
}

// A link below the working folder is not followed: the PNGs that would go
// through it are refused as names that cannot be opened, and the others
// are written.
TEST_P(workfolder, alinkinthefolderisnotfollowed)
{
    const tooldesc& tool = GetParam();
    tempdir root;
    buildgame(root, tool);
    fs::create_directories(root.path() / "work/game/art");
    fs::create_directories(root.path() / "elsewhere");
    // The target is read from the link's own folder, work/game/art, so three steps up reach root
    // and then elsewhere.
    fs::create_directory_symlink("../../../elsewhere", root.path() / "work/game/art/deep");
    environment output("NOLVARCONV_OUTPUT", "work");
    const toolresult run = runwitherrors(tool.program, arguments(tool, "game"), root.str());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(fs::is_empty(root.path() / "elsewhere"));
    // The first PNG that would go through the link: inner.png for a picture, inner.pft.000.png or
    // inner.pba.000.png for the numbered kinds.
    const std::string first = std::string("work\\game\\art\\deep\\inner.") +
                              (tool.extension == std::string("bmp") ? "png" : std::string(tool.extension) + ".000.png");
    EXPECT_NE(run.out.find("attempting to write " + first + "\nunable to open " + first + " (w+b)!\n"),
              std::string::npos)
        << run.out;
    // The PNGs of top still arrive, and those refused are not written beside their input instead.
    EXPECT_FALSE(pngsbelow(root.path() / "work/game").empty());
    EXPECT_TRUE(pngsbelow(root.path() / "game").empty());
}

// The tool's name becomes the end of each test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(tools, workfolder, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<tooldesc>& info) { return info.param.name; });

}  // namespace
