// The per-file drivers called directly, for paths the walk cannot produce.
#include <gtest/gtest.h>

#include <string>

#include "consolecapture.h"
#include "convertarray.h"
#include "convertbitmap.h"
#include "convertfont.h"
#include "e2e.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;

std::string capture(void (*call)(const std::string&, const std::string&), const std::string& dir,
                    const std::string& name)
{
    return stdoutof([&] { call(dir, name); });
}

const char* shell = "Shell";

void font(const std::string& dir, const std::string& name) { convertfont(dir.c_str(), name.c_str()); }
void pack(const std::string& dir, const std::string& name) { convertarray(dir.c_str(), name.c_str(), &shell); }
void pict(const std::string& dir, const std::string& name) { convertbitmap(dir.c_str(), name.c_str(), &shell); }

TEST(drivers, inputpathbeyondtheboundisnotopened)
{
    // A cut path could name another file: it is reported as unopenable.
    tempdir root;
    root.write("x.bmp", pbmprecord(makebitmap(2, 2, [](std::uint32_t, std::uint32_t) { return 1; })));
    std::string dir = root.str();
    std::string name = std::string(1000 - dir.size(), 'n') + "x.bmp";
    std::string cut = (dir + "\\" + name).substr(0, 999);
    std::string expected = "unable to open " + cut + " (rb)!\nunable to load " + cut + "!\n";
    EXPECT_EQ(capture(font, dir, name), expected);
    EXPECT_EQ(capture(pack, dir, name), expected);
    EXPECT_EQ(capture(pict, dir, name), expected);
}

TEST(drivers, inputpathofexactly999charactersisusedwhole)
{
    tempdir root;
    std::string rel;
    std::string dir = root.str();
    while (dir.size() + 1 + 200 < 999 - 20) {
        std::string part(200, 'p');
        if (!rel.empty())
            rel += '/';
        rel += part;
        dir += '\\';
        dir += part;
    }
    std::string name(999 - dir.size() - 1 - 4, 'f');
    name += ".pba";
    ASSERT_EQ(dir.size() + 1 + name.size(), 999u);
    storedbitmap dot = makebitmap(1, 1, [](std::uint32_t, std::uint32_t) { return 3; });
    root.write(rel + "/" + name, pbmastream({pbmprecord(dot)}));

    std::string input = dir + "\\" + name;
    std::string output = input + ".000.png";
    std::string cutoutput = output.substr(0, 999);
    // The input path fits; the output name does not, and is never written under a cut name.
    EXPECT_EQ(capture(pack, dir, name), "processing " + input + "\nattempting to write " + cutoutput +
                                            "\nunable to open " + cutoutput + " (w+b)!\n");
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{rel + "/" + name}));
}

}  // namespace
