// packconv over real trees: console text, output names and PNG contents.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;

TEST(packconv, numberingpasses999)
{
    tempdir root;
    std::vector<storedbitmap> dots;
    std::vector<std::string> records;
    for (int i = 0; i < 1001; ++i) {
        // The pixel value is i modulo 256. Dots 0, 999 and 1000 hold 0, 231 and 232, so the three
        // pictures opened at the end cannot be mistaken for one another.
        dots.push_back(makebitmap(1, 1, [i](std::uint32_t, std::uint32_t) { return static_cast<std::uint8_t>(i); }));
        records.push_back(pbmprecord(dots.back()));
    }
    root.write("d/many.pba", pbmastream(records));

    toolrun run = runtool(packconvpath, {"d"}, root.str());
    std::string expected = packbanner + "processing d\\many.pba\n";
    std::set<std::string> files = {"d/many.pba"};
    for (int i = 0; i < 1001; ++i) {
        char name[32];
        // %03d pads to three digits but never cuts: 7 gives many.pba.007.png and 1000 gives
        // many.pba.1000.png. Sorted by name, 1000 falls between 100 and 101, while the console
        // text is expected in number order.
        std::snprintf(name, sizeof name, "many.pba.%03d.png", i);
        expected += wrotelines(std::string("d\\") + name, "Shell", -1, 0);
        files.insert(std::string("d/") + name);
    }
    EXPECT_EQ(run.out, expected + completion);
    EXPECT_EQ(treefiles(root.str()), files);
    expectpicture(root.str() + "/d/many.pba.000.png", dots[0], "Shell", 0);
    expectpicture(root.str() + "/d/many.pba.999.png", dots[999], "Shell", 0);
    expectpicture(root.str() + "/d/many.pba.1000.png", dots[1000], "Shell", 0);
}

TEST(packconv, forcetransparentwithrecursionandadayset)
{
    tempdir root;
    storedbitmap plain = makebitmap(
        13, 9, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x < 3 ? 0 : 40 + y); }, 0, 509);
    // x * 8 + y gives each value from 0 to 63 once, so a swapped row or column would show in the
    // picture.
    storedbitmap glass = makebitmap(
        8, 8, [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 8 + y); }, BMA_TRANSLUCENT,
        1976);
    root.write("d/sub/p.pba", pbmastream({pbmprecord(plain), pbmprecord(glass)}));
    root.write("d/sub/.hidden.pba", pbmastream({pbmprecord(plain)}));
    root.write("d/.cache/c.pba", pbmastream({pbmprecord(plain)}));  // a dot directory is never entered
    root.write("d/dir.pba/.keep", "");                              // a directory is walked, never converted
    // The first record of bad.pba is well formed and the second is not. The tree expected below
    // has no bad.pba.000.png, so one bad record must keep the whole file from being converted.
    recordoptions lying;
    lying.datasize = 5;  // far fewer bytes than 13 x 9 pixels need
    root.write("d/bad.pba", pbmastream({pbmprecord(plain), pbmprecord(plain, lying)}));

    toolrun run = runtool(packconvpath, {"d", "desertday", "y", "r"}, root.str());
    // A file that cannot be loaded is reported in the text but does not change the exit status.
    EXPECT_EQ(run.status, 0);
    expectblocks(run.out, packbanner,
                 {
                     "processing d\\sub\\p.pba\n" + wrotelines("d\\sub\\p.pba.000.png", "desertday", 509, 1) +
                         wrotelines("d\\sub\\p.pba.001.png", "desertday", 1976, 5),
                     "unable to load d\\bad.pba!\n",
                 },
                 completion);
    // Neither .hidden.pba nor .cache/c.pba has a PNG beside it, although the run goes into
    // subfolders.
    EXPECT_EQ(treefiles(root.str()),
              (std::set<std::string>{"d/sub/p.pba", "d/sub/.hidden.pba", "d/.cache/c.pba", "d/dir.pba/.keep",
                                     "d/bad.pba", "d/sub/p.pba.000.png", "d/sub/p.pba.001.png"}));
    expectpicture(root.str() + "/d/sub/p.pba.000.png", plain, "desertday", 1);
    expectpicture(root.str() + "/d/sub/p.pba.001.png", glass, "desertday", 5);
}

}  // namespace
