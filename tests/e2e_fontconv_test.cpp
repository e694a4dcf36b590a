// fontconv over real trees: console text, output names and PNG contents.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;

// Builds a small test bitmap with a predictable pattern: a pixel is 0 where x + y is divisible by
// 3, otherwise base + x + 2 * y cut to 8 bits. With base 10, (1,0) gives 11, (0,1) gives 12 and
// (2,1) gives 0. Differing bases keep the glyphs apart, so a PNG written from the wrong record
// would not match its bitmap.
storedbitmap ramp(std::uint32_t w, std::uint32_t h, std::uint8_t base, std::optional<std::int32_t> index,
                  std::uint32_t flags)
{
    return makebitmap(
        w, h,
        [base](std::uint32_t x, std::uint32_t y) {
            return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : base + x + 2 * y);
        },
        flags, index, 0xEE);
}

TEST(fontconv, writesonepngperbitmapnamedbyposition)
{
    tempdir root;
    // The first glyph carries no palette index, which the console text is expected to report as
    // -1.
    const std::vector<storedbitmap> glyphs = {
        ramp(5, 3, 10, std::nullopt, 0), ramp(7, 4, 40, 5150, BMA_TRANSPARENT),
        ramp(4, 4, 90, 1978, BMA_TRANSLUCENT),  // not in the shell set: falls back to -1
    };
    std::vector<std::string> records;
    for (const storedbitmap& g : glyphs)
        records.push_back(pbmprecord(g));
    root.write("d/f.pft", fontfilebytes(pbmastream(records)));

    // The path alone is enough here because f.pft lies directly in d; the tool runs in the root,
    // so the paths it prints start at d.
    toolrun run = runtool(fontconvpath, {"d"}, root.str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, fontbanner + "processing d\\f.pft\n" + wrotelines("d\\f.pft.000.png", "Shell", -1, 0) +
                           wrotelines("d\\f.pft.001.png", "Shell", 5150, BMA_TRANSPARENT) +
                           wrotelines("d\\f.pft.002.png", "Shell", 1978, BMA_TRANSLUCENT) + completion);
    EXPECT_EQ(treefiles(root.str()),
              (std::set<std::string>{"d/f.pft", "d/f.pft.000.png", "d/f.pft.001.png", "d/f.pft.002.png"}));
    const char* names[] = {"d/f.pft.000.png", "d/f.pft.001.png", "d/f.pft.002.png"};
    // Record i must end up in the PNG numbered i, with its own flags, since no argument overrides
    // them.
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        expectpicture(root.str() + "/" + names[i], glyphs[i], "Shell", glyphs[i].flags);
}

TEST(fontconv, failedfileswritenothingandthewalkgoeson)
{
    tempdir root;
    std::string good = pbmprecord(ramp(3, 3, 1, std::nullopt, 0));
    // Only the data tag is changed, so the record built with these options is the one thing wrong
    // in damaged/x.pft. It comes third, after two good records, to show that a late failure leaves
    // no PNG of the earlier ones.
    recordoptions baddata;
    baddata.datatag = formattag("DATA");
    // A stream without records still loads: it gets a "processing" line and no PNG, unlike the
    // four files below.
    root.write("empty/e.pft", fontfilebytes(pbmastream({})));
    root.write("short/s.pft", std::string(100, 'x'));
    root.write("block/b.pft", std::string(2300, 'x'));
    root.write("damaged/x.pft",
               fontfilebytes(pbmastream({good, good, pbmprecord(ramp(3, 3, 1, std::nullopt, 0), baddata)})));
    root.write("toofew/t.pft", fontfilebytes(pbmastream({good, good}, 3)));
    // Taken before the run, so that the comparison at the end catches any added or removed file.
    std::set<std::string> before = treefiles(root.str());

    toolrun run = runtool(fontconvpath, {".", "n", "r"}, root.str());
    EXPECT_EQ(run.status, 0);
    expectblocks(run.out, fontbanner,
                 {
                     "processing .\\empty\\e.pft\n",
                     "unable to load .\\short\\s.pft!\n",
                     "unable to load .\\block\\b.pft!\n",
                     "unable to load .\\damaged\\x.pft!\n",
                     "unable to load .\\toofew\\t.pft!\n",
                 },
                 completion);
    EXPECT_EQ(treefiles(root.str()), before);
}

TEST(fontconv, danglinglinkfailstoopen)
{
    if (toolrunner())
        GTEST_SKIP() << "wine's directory listing leaves out a dangling POSIX symlink";
    tempdir root;
    root.write("missing/keep.txt", "");
    // The target is never created, so the walk finds a matching name that cannot be opened.
    ASSERT_EQ(symlink((root.str() + "/nowhere.pft").c_str(), (root.str() + "/missing/gone.pft").c_str()), 0);

    toolrun run = runtool(fontconvpath, {".", "n", "r"}, root.str());
    EXPECT_EQ(run.out, fontbanner +
                           "unable to open .\\missing\\gone.pft (rb)!\nunable to load .\\missing\\gone.pft!\n" +
                           completion);
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"missing/gone.pft", "missing/keep.txt"}));
}

TEST(fontconv, forcetransparentreachesnesteddirectories)
{
    tempdir root;
    // The flags are 0, so the transparency expected below can come only from the command line.
    storedbitmap glyph = ramp(6, 5, 20, 1136, 0);
    root.write("d/sub/deeper/g.pft", fontfilebytes(pbmastream({pbmprecord(glyph)})));

    // With two arguments the walk stays in d itself, and g.pft two levels down is not reached; the
    // third argument in the next run makes it descend.
    toolrun flat = runtool(fontconvpath, {"d", "y"}, root.str());
    EXPECT_EQ(flat.out, fontbanner + completion);

    toolrun run = runtool(fontconvpath, {"d", "Y", ""}, root.str());
    EXPECT_EQ(run.out, fontbanner + "processing d\\sub\\deeper\\g.pft\n" +
                           wrotelines("d\\sub\\deeper\\g.pft.000.png", "Shell", 1136, BMA_TRANSPARENT) + completion);
    expectpicture(root.str() + "/d/sub/deeper/g.pft.000.png", glyph, "Shell", BMA_TRANSPARENT);
}

}  // namespace
