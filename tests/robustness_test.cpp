// Nothing lost, nothing damaged: whatever fails in one file or one bitmap,
// the tools leave no partial or empty PNG, touch no file but the outputs they
// finish, never modify an input, go on with the walk, and end with the
// completion line and status 0.  A tree of thousands of damaged files costs
// no more memory than a small one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "childprocess.h"
#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 5 + y * 11 + 1); }

const storedbitmap good = makebitmap(5, 3, ramp, 0, 5150);
const storedbitmap other = makebitmap(9, 4, ramp, BMA_TRANSLUCENT);

std::string record(const storedbitmap& image) { return pbmprecord(image); }

// A record whose header is fine but which the PNG library refuses: width 0,
// yet a pixel buffer that the reader has allocated.
std::string refused()
{
    storedbitmap image = makebitmap(0, 7, ramp);
    image.pixels.assign(4096, 3);
    return pbmprecord(image);
}

std::string shortrows()
{
    recordoptions lying;
    lying.datasize = 6;
    return pbmprecord(good, lying);
}

std::string toolarge()
{
    recordoptions lying;
    lying.datasize = 0xFFFFFF00u;
    return pbmprecord(good, lying);
}

struct tooltree {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // after the path
    std::map<std::string, std::string> inputs;
    std::map<std::string, storedbitmap> outputs;  // the PNGs due, by path
    std::uint32_t flags = 0;                      // added by force transparent
};

// One tree per tool holding good files, files that fail to load, bitmaps the
// library refuses, an output path taken by a directory, old outputs and
// bystanders whose names come close to the outputs.
std::vector<tooltree> mixedtrees()
{
    std::vector<tooltree> trees;

    tooltree pack{"packconv", packconvpath, {"Shell", "n", "r"}, {}, {}};
    pack.inputs["a/good.pba"] = pbmastream({record(good), record(other)});
    pack.inputs["a/mixed.pba"] = pbmastream({record(other), refused(), record(good)});
    pack.inputs["a/b/shortrows.pba"] = pbmastream({record(good), record(good), shortrows()});
    pack.inputs["a/b/toolarge.pba"] = pbmastream({record(good), toolarge()});
    pack.inputs["a/b/lyingcount.pba"] = pbmastream({record(good)}, 3u);
    pack.inputs["a/b/cut.pba"] = pbmastream({record(good)}).substr(0, 50);
    pack.inputs["a/blocked.pba"] = pbmastream({record(good), record(other)});
    pack.inputs["a/blocked.pba.000.png/keep"] = "a directory where an output goes";
    pack.inputs["a/b/shortrows.pba.000.png"] = "an output of an earlier run";
    pack.inputs["a/good.png"] = "bystander";
    pack.inputs["a/good.pba.png"] = "bystander";
    pack.inputs["a/good.pba.0000.png"] = "bystander";
    pack.inputs["a/mixed.pba.001.png.keep"] = "bystander";
    pack.outputs["a/good.pba.000.png"] = good;
    pack.outputs["a/good.pba.001.png"] = other;
    pack.outputs["a/mixed.pba.000.png"] = other;
    pack.outputs["a/mixed.pba.002.png"] = good;
    pack.outputs["a/blocked.pba.001.png"] = other;
    trees.push_back(pack);

    tooltree font{"fontconv", fontconvpath, {"y", "r"}, {}, {}};
    font.flags = BMA_TRANSPARENT;
    font.inputs["a/good.pft"] = fontfilebytes(pbmastream({record(good)}));
    font.inputs["a/mixed.pft"] = fontfilebytes(pbmastream({refused(), record(other)}));
    font.inputs["a/b/shortblock.pft"] = fontfilebytes("", 1000);
    font.inputs["a/b/noarray.pft"] = fontfilebytes("");
    font.inputs["a/b/shortrows.pft"] = fontfilebytes(pbmastream({record(good), shortrows()}));
    font.inputs["a/b/shortblock.pft.000.png"] = "an output of an earlier run";
    font.inputs["a/mixed.pft.000.png"] = "an output the refused bitmap would replace";
    font.inputs["a/good.pft.png"] = "bystander";
    font.outputs["a/good.pft.000.png"] = good;
    font.outputs["a/mixed.pft.001.png"] = other;
    trees.push_back(font);

    tooltree pict{"pictconv", pictconvpath, {"lushday", "n", "r"}, {}, {}};
    pict.inputs["a/good.bmp"] = record(good);
    pict.inputs["a/Other.BMP"] = record(other);
    pict.inputs["a/refused.bmp"] = refused();
    pict.inputs["a/b/shortrows.bmp"] = shortrows();
    pict.inputs["a/b/toolarge.bmp"] = toolarge();
    pict.inputs["a/b/badmagic.bmp"] = record(good).replace(0, 4, "PBMA");
    pict.inputs["a/b/empty.bmp"] = "";
    pict.inputs["a/blocked.bmp"] = record(good);
    pict.inputs["a/blocked.png/keep"] = "a directory where an output goes";
    pict.inputs["a/b/shortrows.png"] = "an output of an earlier run";
    pict.inputs["a/refused.png"] = "an output the refused bitmap would replace";
    pict.inputs["a/good.bmp.png"] = "bystander";
    pict.inputs["a/good.PNG"] = "bystander";
    pict.outputs["a/good.png"] = good;
    pict.outputs["a/Other.png"] = other;
    trees.push_back(pict);
    return trees;
}

TEST(robustness, failuresleaveonlywholepngsandtouchnothingelse)
{
    for (const tooltree& tree : mixedtrees()) {
        SCOPED_TRACE(tree.name);
        tempdir root;
        for (const auto& [name, bytes] : tree.inputs)
            root.write(name, bytes);
        // An output whose new bitmap is refused keeps what it held.
        std::map<std::string, filestate> before = treestate(root.str());

        std::vector<std::string> args{"a"};
        args.insert(args.end(), tree.args.begin(), tree.args.end());
        toolrun run = runtool(tree.program, args, root.str());
        EXPECT_EQ(run.status, 0);
        ASSERT_GE(run.out.size(), completion.size());
        EXPECT_EQ(run.out.substr(run.out.size() - completion.size()), completion);

        std::map<std::string, filestate> after = treestate(root.str());
        std::set<std::string> expected;
        for (const auto& entry : before)
            expected.insert(entry.first);
        for (const auto& entry : tree.outputs)
            expected.insert(entry.first);
        EXPECT_EQ(treefiles(root.str()), expected) << run.out;
        for (const auto& [name, state] : before)
            EXPECT_TRUE(after.count(name) && after[name] == state) << name << " was changed";
        const char* setName = tree.program == fontconvpath ? "Shell" : tree.args[0].c_str();
        for (const auto& [name, image] : tree.outputs)
            expectpicture(root.str() + "/" + name, image, setName, image.flags | tree.flags);
    }
}

TEST(robustness, everyfilefailingstillcompletes)
{
    struct allfail {
        const char* name;
        const char* program;
        std::vector<std::string> args;                           // after the path
        std::vector<std::pair<std::string, std::string>> files;  // name in d, bytes
        std::vector<std::string> lines;                          // one per file, in any order
    };
    const std::vector<allfail> cases = {
        {"packconv",
         packconvpath,
         {},
         {{"1.pba", pbmastream({shortrows()})},
          {"2.pba", pbmastream({toolarge()})},
          {"3.pba", ""},
          {"4.pba", pbmastream({record(good)}, 2u)}},
         {"unable to load d\\1.pba!\n", "unable to load d\\2.pba!\n", "unable to load d\\3.pba!\n",
          "unable to load d\\4.pba!\n"}},
        {"fontconv",
         fontconvpath,
         {},
         {{"1.pft", fontfilebytes(pbmastream({shortrows()}))},
          {"2.pft", fontfilebytes("", 10)},
          {"3.pft", fontfilebytes("PBMA")}},
         {"unable to load d\\1.pft!\n", "unable to load d\\2.pft!\n", "unable to load d\\3.pft!\n"}},
        {"pictconv",
         pictconvpath,
         {},
         {{"1.bmp", shortrows()}, {"2.bmp", toolarge()}, {"3.bmp", ""}, {"4.bmp", "PBMP"}},
         {"unable to load d\\1.bmp!\n", "unable to load d\\2.bmp!\n", "unable to load d\\3.bmp!\n",
          "unable to load d\\4.bmp!\n"}},
        // Files that load, in a set that no palette set has: nothing is written.
        {"pictconv, unknown set",
         pictconvpath,
         {"nosuchset"},
         {{"1.bmp", record(good)}, {"2.bmp", record(other)}},
         {"attempting to write d\\1.png\n", "attempting to write d\\2.png\n"}},
        {"packconv, unknown set",
         packconvpath,
         {"nosuchset"},
         {{"1.pba", pbmastream({record(good), record(other)})}},
         {"attempting to write d\\1.pba.001.png\n"}},
    };
    for (const allfail& c : cases) {
        SCOPED_TRACE(c.name);
        tempdir root;
        for (const auto& [name, bytes] : c.files)
            root.write("d/" + name, bytes);
        std::map<std::string, filestate> before = treestate(root.str());

        std::vector<std::string> args{"d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        toolrun run = runtool(c.program, args, root.str());
        EXPECT_EQ(run.status, 0);
        // The completion line comes once, last.
        ASSERT_GE(run.out.size(), completion.size());
        EXPECT_EQ(run.out.find(completion), run.out.size() - completion.size()) << run.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "missing in:\n" << run.out;
        EXPECT_EQ(treestate(root.str()), before);
    }
}

// A write that fails halfway through a PNG (the file size limit stands in for
// a full disk) leaves nothing of that PNG and the walk goes on with the next
// bitmap.
TEST(robustness, awritefailinghalfwayleavesnothing)
{
    if (toolrunner())
        GTEST_SKIP() << "the size limit is set for the tools run directly";
    tempdir root;
    const storedbitmap big = makebitmap(128, 128, noisepixel);  // a PNG of more than 16 KiB
    root.write("d/p.pba", pbmastream({record(good), record(big), record(other)}));
    root.write("d/big.bmp", record(big));
    root.write("d/small.bmp", record(good));
    std::map<std::string, filestate> before = treestate(root.str());

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 8192;
    // Ignored, the signal lets the write fail with EFBIG instead of ending
    // the tool; the setting passes on to the child.
    sighandler_t oldsignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    toolrun pack = runtool(packconvpath, {"d"}, root.str(), root.str() + "/../packerr");
    toolrun pict = runtool(pictconvpath, {"d"}, root.str());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldsignal);

    for (const toolrun* run : {&pack, &pict}) {
        EXPECT_EQ(run->status, 0);
        ASSERT_GE(run->out.size(), completion.size());
        EXPECT_EQ(run->out.substr(run->out.size() - completion.size()), completion);
    }
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"d/p.pba", "d/big.bmp", "d/small.bmp", "d/p.pba.000.png",
                                                            "d/p.pba.002.png", "d/small.png"}));
    expectpicture(root.str() + "/d/p.pba.000.png", good, "Shell", 0);
    expectpicture(root.str() + "/d/p.pba.002.png", other, "Shell", BMA_TRANSLUCENT);
    expectpicture(root.str() + "/d/small.png", good, "Shell", 0);
    std::map<std::string, filestate> after = treestate(root.str());
    for (const auto& [name, state] : before)
        EXPECT_TRUE(after[name] == state) << name << " was changed";
    std::string errors = readbytes(root.str() + "/../packerr");
    std::remove((root.str() + "/../packerr").c_str());
    EXPECT_NE(errors.find("libpng error"), std::string::npos) << errors;
}

// A tool's peak memory must be measured without this test process's own: a
// child counts its parent's resident pages until it runs exec, so ru_maxrss
// of a tool started from here is never below this process's peak (hundreds
// of MiB under AddressSanitizer).  The tool therefore runs under spawnmeter,
// a small program that forks and execs it and reports its peak in KiB; -1
// when the tool did not exit with 0.
long peakkib(const char* program, const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    childsetup setup;
    setup.cwd = cwd;
    measured run = runmeasured(SPAWNMETER_PATH, command, setup);
    return run.status == 0 ? run.maxrsskb : -1;
}

// The damaged files of the memory test, in turn: records read and released
// before a damaged one, a bitmap the library refuses with a 16 KiB pixel
// buffer, data larger than the file.  Leaking any of them would cost at least
// some KiB per file.
void damagedtree(const tempdir& root, const char* extension, int files)
{
    storedbitmap wide = makebitmap(64, 64, ramp);
    storedbitmap refusedbig = makebitmap(0, 7, ramp);
    refusedbig.pixels.assign(16384, 9);
    for (int i = 0; i < files; ++i) {
        std::string name = "d/" + std::to_string(i) + extension;
        std::string ext = extension;
        if (ext == ".bmp") {
            root.write(name, i % 3 == 0 ? pbmprecord(refusedbig) : i % 3 == 1 ? shortrows() : toolarge());
            continue;
        }
        std::string stream = i % 3 == 0   ? pbmastream({pbmprecord(wide), pbmprecord(wide), shortrows()})
                             : i % 3 == 1 ? pbmastream({pbmprecord(refusedbig)})
                                          : pbmastream({pbmprecord(wide), toolarge()});
        root.write(name, ext == ".pft" ? fontfilebytes(stream) : stream);
    }
}

// Good files, one bitmap each: every PNG costs the library's structures and
// the compressor's state, a hundred KiB and more, all of which must be
// handed back before the next one.
void goodtree(const tempdir& root, const char* extension, int files)
{
    const std::string image = pbmprecord(makebitmap(32, 32, noisepixel, BMA_TRANSPARENT, 5150));
    const std::string ext = extension;
    const std::string bytes = ext == ".bmp"   ? image
                              : ext == ".pft" ? fontfilebytes(pbmastream({image}))
                                              : pbmastream({image});
    for (int i = 0; i < files; ++i)
        root.write("d/" + std::to_string(i) + extension, bytes);
}

struct memorycase {
    const char* what;
    void (*maketree)(const tempdir& root, const char* extension, int files);
    bool written;  // whether each file gives a PNG
};

// Twenty times the files, the same peak: a tree of thousands of files
// (every one damaged, or every one good) costs no more memory than a small
// one.
TEST(robustness, thousandsoffilescostnomorememorythanafew)
{
    if (toolrunner())
        GTEST_SKIP() << "measures the tools run directly";
    // Under AddressSanitizer freed memory waits in a quarantine before reuse,
    // and allocation stacks and returned frames are kept: all read as
    // growth.  The leak check at exit still runs.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string oldasan = asan ? asan : "";
    const std::string plain = "quarantine_size_mb=0:malloc_context_size=0:detect_stack_use_after_return=0";
    setenv("ASAN_OPTIONS", (oldasan + (oldasan.empty() ? "" : ":") + plain).c_str(), 1);
    // With several jobs the bitmaps in flight fill a queue of a fixed bound,
    // which a small tree may not reach: what the files cost one by one shows
    // with one job, where nothing is held from one file to the next.
    environment onejob("NOLVARCONV_JOBS", "1");

    const struct {
        const char* program;
        const char* extension;
    } tools[] = {{packconvpath, ".pba"}, {fontconvpath, ".pft"}, {pictconvpath, ".bmp"}};
    const memorycase cases[] = {{"damaged files", damagedtree, false}, {"good files", goodtree, true}};
    for (const memorycase& c : cases)
        for (const auto& tool : tools) {
            SCOPED_TRACE(std::string(tool.program) + ", " + c.what);
            tempdir small, large;
            c.maketree(small, tool.extension, 150);
            c.maketree(large, tool.extension, 3000);
            long smallkib = peakkib(tool.program, {"d"}, small.str());
            long largekib = peakkib(tool.program, {"d"}, large.str());
            ASSERT_GT(smallkib, 0);
            ASSERT_GT(largekib, 0);
            // The peak moves by a few hundred KiB at most, while a leak of a
            // few KiB per file would add over ten MiB.
            EXPECT_LT(largekib, smallkib + 4 * 1024) << c.what << ": the peak grew with the files, " << smallkib
                                                     << " KiB for 150, " << largekib << " for 3000";
            // A PNG for every good file, none for the damaged ones.
            EXPECT_EQ(treefiles(large.str()).size(), c.written ? 6000u : 3000u);
        }
    if (asan)
        setenv("ASAN_OPTIONS", oldasan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}

// Every listing is closed before the walk goes on: a tree of more
// directories than the tool may hold descriptors open at once converts whole.
TEST(robustness, moredirectoriesthanopendescriptorsconvertwhole)
{
    if (toolrunner())
        GTEST_SKIP() << "the descriptor limit is set for the tools run directly";
    tempdir root;
    std::set<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        const std::string dir = "d/" + std::to_string(i / 10) + "/" + std::to_string(i);
        root.write(dir + "/p.bmp", record(good));
        expected.insert(dir + "/p.bmp");
        expected.insert(dir + "/p.png");
    }

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit limit = old;
    limit.rlim_cur = 32;  // a third of the directories; the setting passes on to the child
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    toolrun run = runtool(pictconvpath, {"d", "Shell", "n", "r"}, root.str());
    setrlimit(RLIMIT_NOFILE, &old);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("unable to"), std::string::npos)
        << "descriptors ran out in a walk over 110 directories with 32 of them:\n"
        << run.out;
    EXPECT_EQ(treefiles(root.str()), expected) << "a walk over 110 directories with 32 descriptors";
}

// 200 nested directories, each with a file before and after its
// subdirectory in the listing's order unknown, under a hard limit of 16 to
// 64 descriptors (set by the shell, as "ulimit -n" does), and with a low
// soft limit that may be raised: every directory is converted, no line
// says a file could not be opened.
TEST(robustness, deeptreesunderfewdescriptorsconvertwhole)
{
    if (toolrunner())
        GTEST_SKIP() << "the descriptor limit is set for the tools run directly";
    tempdir root;
    std::set<std::string> expected;
    std::string dir = "t";
    for (int depth = 0; depth < 200; ++depth) {
        root.write(dir + "/a.bmp", record(good));
        root.write(dir + "/z.bmp", record(good));
        for (const char* name : {"/a.bmp", "/a.png", "/z.bmp", "/z.png"})
            expected.insert(dir + name);
        dir += "/d";
    }
    for (const char* limit : {"ulimit -n 16", "ulimit -n 24", "ulimit -n 32", "ulimit -n 64", "ulimit -S -n 16"}) {
        SCOPED_TRACE(limit);
        toolrun run =
            runtool("/bin/sh", {"-c", std::string(limit) + " && exec \"$0\" t Shell n r", pictconvpath}, root.str());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.find("unable to"), std::string::npos) << run.out.substr(0, 2000);
        EXPECT_EQ(treefiles(root.str()), expected);
        for (const std::string& name : expected)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                std::filesystem::remove(root.path() / name);
    }
}

// Many jobs in a small address space ("ulimit -v", set by the shell): the
// workers' stacks and heaps must not take the room that reading and
// encoding the pictures need.  Under a limit at which one job converts
// every 2048 x 2048 picture, 1024 jobs convert the same, byte for byte.
TEST(robustness, manyjobsinasmalladdressspaceconvertasonejob)
{
    if (toolrunner())
        GTEST_SKIP() << "the limit is set for the tools run directly";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes reserve far more address space than the limit";
#endif
    tempdir root;
    for (std::uint32_t i = 0; i < 6; ++i) {
        const storedbitmap picture = makebitmap(
            2048, 2048, [i](std::uint32_t x, std::uint32_t y) { return noisepixel(x + i, y); }, 0, 506);
        root.write("d/big" + std::to_string(i) + ".bmp", pbmprecord(picture));
        root.write("d/small" + std::to_string(i) + ".bmp", record(i % 2 ? good : other));
    }
    auto convert = [&](const char* jobs) {
        // 256 MiB: several times what one job needs, a fraction of what
        // 1024 default stacks of 8 MiB would reserve.
        const std::string command =
            std::string("ulimit -v 262144 && NOLVARCONV_JOBS=") + jobs + " exec \"$0\" d lushday";
        toolrun run = runtool("/bin/sh", {"-c", command, pictconvpath}, root.str());
        std::map<std::string, std::string> pngs;
        for (const std::string& name : treefiles(root.str()))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                pngs[name] = readbytes(root.path() / name);
                fs::remove(root.path() / name);
            }
        return std::make_pair(run, pngs);
    };
    const auto [one, onepngs] = convert("1");
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(one.out.find("unable to"), std::string::npos) << "the limit is too low for one job:\n" << one.out;
    ASSERT_EQ(onepngs.size(), 12u);
    for (const char* jobs : {"2", "1024"}) {
        SCOPED_TRACE(std::string("NOLVARCONV_JOBS=") + jobs);
        const auto [many, manypngs] = convert(jobs);
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.out, one.out);
        EXPECT_TRUE(manypngs == onepngs) << manypngs.size() << " PNGs against " << onepngs.size();
    }
}

}  // namespace
