// Reading a palette folder for one set, and the lookup answering with its
// palettes once they are installed.
#include "paletteoverride.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palettefile.h"
#include "tempdir.h"

namespace {

const pplset& setnamed(const char* name) { return *pal::findpal(-1, name).set; }

// Palette index of set as a file of format f, every colour (c, 255 - c, 7)
// and, in the formats that carry it, alpha 99.
std::string recoloured(const pplset& set, std::int32_t index, palfile::format f)
{
    palette pal = *pal::findpal(index, set.name).pal;
    for (int c = 0; c < 256; ++c) {
        pal.colors[c][0] = static_cast<std::uint8_t>(c);
        pal.colors[c][1] = static_cast<std::uint8_t>(255 - c);
        pal.colors[c][2] = 7;
        pal.colors[c][3] = 99;
    }
    return palfile::write(f, pal, "test");
}

struct foldercase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    std::vector<std::string> problems;                       // relative to the folder, '/'-separated
    std::size_t palettes;
};

TEST(paletteoverride, readsthesetfolderandreportseveryproblem)
{
    const pplset& shell = setnamed("Shell");
    const std::string gpl = recoloured(shell, 5150, palfile::format::gpl);
    const std::string act = recoloured(shell, 1136, palfile::format::act);
    std::string badgpl = gpl;
    badgpl.replace(badgpl.find("\n  1 254"), 8, "\n  1 999");
    const foldercase cases[] = {
        {"no folder for the set", {{"lushday/506.gpl", gpl}}, {}, 0},
        {"the set's folder in another case, other files passed over",
         {{"SHELL/5150.gpl", gpl},
          {"SHELL/1136.ACT", act},
          {"SHELL/README.txt", "notes"},
          {"SHELL/.4294.gpl", "hidden"},
          {"SHELL/4294.gpl~", "backup"},
          {"Shell.png", "the picture"}},
         {},
         2},
        {"every problem of a folder, each once",
         {{"shell/5150.gpl", badgpl},
          {"shell/5150.png", recoloured(shell, 5150, palfile::format::png)},
          {"shell/527.pal", recoloured(shell, 5150, palfile::format::pal)},
          {"shell/first.act", act},
          {"shell/4294.act", std::string(palfile::sizelimit + 1, 'x')},
          {"shell/-2.act", "short"},
          {"shell/1136.act", act}},
         {"shell/-2.act: not an Adobe colour table: 5 bytes, not 768 or 772", "shell/4294.act: larger than 65536 bytes",
          "shell/5150.gpl:7: value 999 outside 0-255",
          "shell/5150.png: a second file for palette 5150, beside 5150.gpl (one file, of one format, for each "
          "palette)",
          "shell/527.pal: the set Shell holds no palette 527",
          "shell/first.act: not a palette index: the name must be <index>.act"},
         1},
        {"two folders for one set",
         {{"Shell/5150.gpl", gpl}, {"shell/5150.gpl", gpl}},
         {": two folders for the set Shell: Shell and shell"},
         0},
        {"the set's name taken by a file", {{"shell", gpl}}, {"shell: not a folder"}, 0},
    };
    for (const foldercase& c : cases) {
        tempdir root;
        for (const auto& [path, bytes] : c.files)
            root.write("pals/" + path, bytes);
        paloverride::found got = paloverride::read(root.str() + "/pals", shell);
        std::vector<std::string> expected;
        for (const std::string& line : c.problems)
            expected.push_back(root.str() + "/pals" + (line[0] == ':' ? "" : "/") + line);
        EXPECT_EQ(got.problems, expected) << c.what;
        EXPECT_EQ(got.palettes.size(), c.palettes) << c.what;
    }
}

TEST(paletteoverride, amissingfolderandafifoarereportednotwaitedfor)
{
    tempdir root;
    const std::string missing = root.str() + "/nothing";
    EXPECT_EQ(paloverride::read(missing, setnamed("Shell")).problems,
              std::vector<std::string>{missing + ": cannot be read (not a folder, or no access)"});

    root.write("pals/morrowen/x", "");
    ASSERT_EQ(mkfifo((root.str() + "/pals/morrowen/-1.gpl").c_str(), 0600), 0);
    const std::string fifo = root.str() + "/pals/morrowen/-1.gpl";
    EXPECT_EQ(paloverride::read(root.str() + "/pals", setnamed("morrowen")).problems,
              std::vector<std::string>{fifo + ": not a regular file"});
}

// The lookup gives the file's colours, with the built-in alpha where the
// file has none, and the built-in index and kind; other sets and palettes
// without a file keep their own.
TEST(paletteoverride, lookupanswerswiththeinstalledpalettes)
{
    const pplset& lushday = setnamed("lushday");
    tempdir root;
    root.write("pals/lushday/506.act", recoloured(lushday, 506, palfile::format::act));
    root.write("pals/lushday/-1.gpl", recoloured(lushday, -1, palfile::format::gpl));
    paloverride::found got = paloverride::read(root.str() + "/pals", lushday);
    ASSERT_TRUE(got.problems.empty());
    const palette builtin506 = *pal::findpal(506, "lushday").pal;
    paloverride::install(lushday, got.palettes);

    const palette* p506 = pal::findpal(506, "LUSHDAY").pal;
    EXPECT_NE(p506, &lushday.palettes[11]);
    EXPECT_EQ(p506->index, 506);
    EXPECT_EQ(p506->kind, builtin506.kind);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(std::vector<int>(p506->colors[c], p506->colors[c] + 4),
                  (std::vector<int>{c, 255 - c, 7, builtin506.colors[c][3]}))
            << c;
    }
    // A miss falls back to -1, whose file carries alpha.
    const palette* fallback = pal::findpal(1978, "lushday").pal;
    EXPECT_EQ(fallback->index, -1);
    EXPECT_EQ(fallback->colors[3][3], 99);
    // Palettes without a file, and other sets, are the built-in ones.
    EXPECT_EQ(pal::findpal(503, "lushday").pal, &lushday.palettes[10]);
    EXPECT_EQ(pal::findpal(506, "lushnight").pal, &setnamed("lushnight").palettes[11]);

    paloverride::install(lushday, {});
    EXPECT_EQ(pal::findpal(506, "lushday").pal, &lushday.palettes[11]);
}

}  // namespace
