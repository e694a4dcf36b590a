// pictconv over real trees: console text, output names and PNG contents.
#include <gtest/gtest.h>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;

storedbitmap picture(std::uint32_t w, std::uint32_t h, std::optional<std::int32_t> index, std::uint32_t flags)
{
    return makebitmap(
        w, h,
        [](std::uint32_t x, std::uint32_t y) {
            // Gives 0 or a value from 16 to 47: (1, 1) sums to 10, a multiple of 5, and gives 0,
            // while (1, 0) sums to 7 and gives 16 + 1 = 17.
            return static_cast<std::uint8_t>((x * 7 + y * 3) % 5 == 0 ? 0 : 16 + (x ^ y) % 32);
        },
        flags, index, 0xFF);
}

TEST(pictconv, replacesthelastextensionandprintsthebarename)
{
    tempdir root;
    storedbitmap abc = picture(9, 7, 506, 0);
    storedbitmap big = picture(5, 5, 527, BMA_TRANSPARENT | BMA_FUZZY);  // 527 is not a lushday palette
    // The file holds two records, but only the first is expected to come out, as the single
    // a.b.c.png checked against abc below.
    root.write("d/one/a.b.c.bmp", pbmprecord(abc) + pbmprecord(picture(2, 2, 1, 0)));
    root.write("d/two/X.BMP", pbmprecord(big));
    // A file that fails to load costs one line of output; the run still ends with status 0 and the
    // other files are converted.
    root.write("d/three/bad.bmp", "PBMP but nothing more");
    root.write("d/four/notes.txt", "");

    toolrun run = runtool(pictconvpath, {"d", "LushDay", "n", "r"}, root.str());
    EXPECT_EQ(run.status, 0);
    expectblocks(run.out, pictbanner + pictsettings("no", "LushDay"),
                 {
                     "converting a.b.c.bmp\n" + wrotelines("d\\one\\a.b.c.png", "LushDay", 506, 0),
                     "converting X.BMP\n" + wrotelines("d\\two\\X.png", "LushDay", 527, 3),
                     "unable to load d\\three\\bad.bmp!\n",
                 },
                 completion);
    // The miss line shows the set name as typed.
    EXPECT_NE(run.out.find("UNABLE TO FIND index 527 IN PPLSET LushDay\n"), std::string::npos);
    // Comparing the whole set of names also shows that notes.txt is passed over, that bad.bmp gets
    // no PNG and that the inputs stay.
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"d/one/a.b.c.bmp", "d/one/a.b.c.png", "d/two/X.BMP",
                                                            "d/two/X.png", "d/three/bad.bmp", "d/four/notes.txt"}));
    // The tool was given LushDay, so naming the set lushday here relies on a lookup that ignores
    // case.
    expectpicture(root.str() + "/d/one/a.b.c.png", abc, "lushday", 0);
    expectpicture(root.str() + "/d/two/X.png", big, "lushday", 3);
}

TEST(pictconv, forcetransparentandanexistingoutputreplaced)
{
    tempdir root;
    storedbitmap image = picture(11, 3, std::nullopt, 0);
    root.write("d/p.bmp", pbmprecord(image));
    // Far larger than the PNG of an 11 by 3 picture, so writing over it without dropping the old
    // content would leave z bytes at the end.
    root.write("d/p.png", std::string(50000, 'z'));

    toolrun run = runtool(pictconvpath, {"d", "Shell", "yes"}, root.str());
    // A bitmap without a palette index is reported as -1, and the yes argument adds
    // BMA_TRANSPARENT although its own flags are 0.
    EXPECT_EQ(run.out, pictbanner + pictsettings("yes", "Shell") + "converting p.bmp\n" +
                           wrotelines("d\\p.png", "Shell", -1, BMA_TRANSPARENT) + completion);
    expectpicture(root.str() + "/d/p.png", image, "Shell", BMA_TRANSPARENT);
}

TEST(pictconv, unknownpalettesetwritesnothing)
{
    tempdir root;
    root.write("d/p.bmp", pbmprecord(picture(4, 4, 503, 0)));

    toolrun run = runtool(pictconvpath, {"d", "nosuchset"}, root.str());
    EXPECT_EQ(run.status, 0);
    // The set is looked up only once the bitmap is loaded and its output named, so both lines
    // precede the miss.
    EXPECT_EQ(run.out, pictbanner + pictsettings("no", "nosuchset") +
                           "converting p.bmp\nattempting to write d\\p.png\n"
                           "pal::getglobalpal: UNABLE TO FIND PPLSET nosuchset\n" +
                           completion);
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"d/p.bmp"}));
}

}  // namespace
