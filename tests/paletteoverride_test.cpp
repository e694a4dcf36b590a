// Reading a palette folder for one set, and the lookup answering with its
// palettes once they are installed.
#include "paletteoverride.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "palettefile.h"
#include "tempdir.h"
#include "testseam.h"

namespace {

// The name must be that of an existing set, since the pointer is followed unchecked. Index -1 is
// the palette that lookups fall back to; only the set of the answer is used.
const pplset& setnamed(const char* name) { return *pal::findpal(-1, name).set; }

// Palette index of set as a file of format f, every colour (c, 255 - c, 7)
// and alpha the built-in one unless given.
std::string recoloured(const pplset& set, std::int32_t index, palfile::format f, int alpha = -1)
{
    // A copy, so that the palette the lookup answers with stays as it is.
    palette pal = *pal::findpal(index, set.name).pal;
    for (int c = 0; c < 256; ++c) {
        pal.colors[c][0] = static_cast<std::uint8_t>(c);
        pal.colors[c][1] = static_cast<std::uint8_t>(255 - c);
        pal.colors[c][2] = 7;
        // A negative alpha keeps the palette's own. It reaches the file only in the PNG, the one
        // format written with alpha.
        if (alpha >= 0)
            pal.colors[c][3] = static_cast<std::uint8_t>(alpha);
    }
    return palfile::write(f, pal, "test");
}

// One folder and what reading it must give. An expected line that starts with ':' is about the
// folder itself, the others about something in it.
struct foldercase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
    std::vector<std::string> problems;                       // relative to the folder, '/'-separated
    std::vector<std::string> warnings;
    std::vector<std::string> sources;  // "<index>: <files>; alpha <files>"
};

// Puts each source on one line to compare with the table. Without an alpha file the line ends in
// "; alpha", as in "1136: 1136.ACT; alpha". The order is kept as reported, so the tests check that
// too.
std::vector<std::string> sourcesof(const paloverride::found& got)
{
    std::vector<std::string> out;
    for (const paloverride::source& from : got.sources) {
        std::string line = std::to_string(from.index) + ":";
        for (const std::string& name : from.files)
            line += " " + name;
        line += "; alpha";
        for (const std::string& name : from.alphafiles)
            line += " " + name;
        out.push_back(line);
    }
    return out;
}

TEST(paletteoverride, readsthesetfolderandreportseveryproblem)
{
    const pplset& shell = setnamed("Shell");
    // recoloured overwrites the colours completely, so files made from different palettes agree in
    // colour, and this text can also serve as 1136.gpl.
    const std::string gpl = recoloured(shell, 5150, palfile::format::gpl);
    const std::string act = recoloured(shell, 1136, palfile::format::act);
    std::string badgpl = gpl;
    badgpl.replace(badgpl.find("\n  1 254"), 8, "\n  1 999");
    // The padded file has exactly the size limit: the # and the newline account for the 2
    // subtracted. The oversized one has a single byte more. Files without alpha may stand beside a
    // PNG, which is then the only alpha source; a palette whose files disagree yields no source.
    // The case with the folders Shell and shell needs a file system that tells case apart.
    const foldercase cases[] = {
        {"no folder for the set: a warning",
         {{"lushday/506.gpl", gpl}},
         {},
         {": no folder for the set Shell: its built-in colours are used"},
         {}},
        {"the set's folder in another case, names allowed beside the palettes",
         {{"SHELL/5150.gpl", gpl},
          {"SHELL/1136.ACT", act},
          {"SHELL/README.txt", "notes"},
          {"SHELL/.4294.gpl", "hidden"},
          {"Shell.png", "the picture"},
          {"readme.TXT", "notes"},
          {".git/x", "hidden"},
          {"lushday/x.txt", "another set's folder is read with that set"}},
         {},
         {},
         {"1136: 1136.ACT; alpha", "5150: 5150.gpl; alpha"}},
        {"every problem of a set folder, each once",
         {{"shell/5150.gpl", badgpl},
          {"shell/527.pal", recoloured(shell, 5150, palfile::format::pal)},
          {"shell/first.act", act},
          {"shell/4294.act", std::string(palfile::sizelimit + 1, 'x')},
          {"shell/-2.act", "short"},
          {"shell/1136.act", act},
          {"shell/1136.gpl~", "a backup"},
          {"shell/notes.txt", "notes"},
          {"shell/old/x", "a folder"}},
         {"shell/-2.act: not an Adobe colour table: 5 bytes, not 768 or 772",
          "shell/1136.gpl~: not a palette file: the name must be <index>.<ext>, <ext> one of gpl, pal, act, png, hex",
          "shell/4294.act: larger than 65536 bytes", "shell/5150.gpl:6: value 999 outside 0-255",
          "shell/527.pal: the set Shell holds no palette 527",
          "shell/first.act: not a palette index: the name must be <index>.act",
          "shell/notes.txt: not a palette file: the name must be <index>.<ext>, <ext> one of gpl, pal, act, png, hex",
          "shell/old: not a palette file: the name must be <index>.<ext>, <ext> one of gpl, pal, act, png, hex"},
         {},
         {"1136: 1136.act; alpha"}},
        {"a file of exactly the size limit is read",
         {{"Shell/5150.gpl", gpl + "#" + std::string(palfile::sizelimit - gpl.size() - 2, 'x') + "\n"}},
         {},
         {},
         {"5150: 5150.gpl; alpha"}},
        {"several files for one palette that agree",
         {{"Shell/5150.gpl", gpl},
          {"Shell/5150.hex", recoloured(shell, 5150, palfile::format::hex)},
          {"Shell/5150.png", recoloured(shell, 5150, palfile::format::png)}},
         {},
         {},
         {"5150: 5150.gpl 5150.hex 5150.png; alpha 5150.png"}},
        {"several files for one palette that differ, in colour or in alpha",
         {{"Shell/5150.act", recoloured(shell, 5150, palfile::format::act)},
          {"Shell/5150.gpl", gpl},
          {"Shell/5150.png", recoloured(shell, 5150, palfile::format::png, 99)},
          {"Shell/1136.gpl", gpl},
          {"Shell/1136.hex", recoloured(shell, 5150, palfile::format::hex)},
          {"Shell/1136.pal", palfile::write(palfile::format::pal, shell.palettes[3], "")}},
         {"Shell: the files of palette 1136 (1136.gpl, 1136.hex and 1136.pal) give different colours: 1136.pal "
          "differs from 1136.gpl and 1136.hex, first at colour 0 (keep one file for the palette, or make them agree)",
          "Shell: the files of palette 5150 (5150.act, 5150.gpl and 5150.png) give different colours: 5150.png "
          "differs from 5150.act and 5150.gpl, first at colour 0 (keep one file for the palette, or make them "
          "agree)"},
         {},
         {}},
        {"two folders for one set",
         {{"Shell/5150.gpl", gpl}, {"shell/5150.gpl", gpl}},
         {": two folders for the set Shell: Shell and shell"},
         {},
         {}},
        {"the set's name taken by a file", {{"shell", gpl}}, {"shell: not a folder"}, {}, {}},
        {"a misspelt set folder and a palette file astray",
         {{"Shell/5150.gpl", gpl}, {"shel/5150.gpl", gpl}, {"5150.gpl", gpl}, {"lushday.png", "a picture"}},
         {"5150.gpl: not a set folder: palette files go in <set>/<index>.<ext>",
          "shel: no palette set is named 'shel' (palconv list shows the sets)"},
         {},
         {"5150: 5150.gpl; alpha"}},
    };
    for (const foldercase& c : cases) {
        tempdir root;
        // Each case has at least one file, so the folder pals exists when it is read.
        for (const auto& [path, bytes] : c.files)
            root.write("pals/" + path, bytes);
        paloverride::found got = paloverride::read(root.str() + "/pals", shell);
        // Puts the folder in front of the expected lines, with a slash unless the line starts with
        // ':'.
        auto expand = [&](const std::vector<std::string>& lines) {
            std::vector<std::string> out;
            for (const std::string& line : lines)
                out.push_back(root.str() + "/pals" + (line[0] == ':' ? "" : "/") + line);
            return out;
        };
        // Whole vectors are compared, so a missing, repeated or misplaced line fails as well.
        EXPECT_EQ(got.problems, expand(c.problems)) << c.what;
        EXPECT_EQ(got.warnings, expand(c.warnings)) << c.what;
        EXPECT_EQ(sourcesof(got), c.sources) << c.what;
        // One palette for each source: a file that was refused must not leave a palette behind.
        EXPECT_EQ(got.palettes.size(), c.sources.size()) << c.what;
    }
}

// What cannot be read is reported with what the system said, as a user
// without the permissions (nobody, when the test runs as the superuser,
// who may read everything), in a forked child.
struct permissioncase {
    const char* what;
    const char* path;  // relative to the folder; "" for the folder itself
    mode_t mode;
    std::vector<std::string> problems;
};

// Reads the folder in a child process, because dropping the superuser's rights cannot be undone in
// the test process itself. The child sends its problems through a pipe, one to a line. A failure
// of the child comes back as a text of its own, so it cannot pass for a folder without problems.
std::string problemsasunprivileged(const std::string& folder)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        constexpr uid_t nobody = 65534;
        // The order matters: after setuid the process may no longer change its groups. The
        // supplementary groups go too, since one of them could grant access. An ordinary user
        // skips this, as permissions already apply to them.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        std::string text;
        for (const std::string& line : paloverride::read(folder, setnamed("Shell")).problems)
            text += line + "\n";
        const bool written = write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit leaves out the exit handlers and the buffered output that the child inherited from
        // the test program. A write that was cut short counts as a failure.
        _exit(written ? 0 : 1);
    }
    // The parent must close its own writing end, or the read loop below would never see the end of
    // the pipe.
    close(ends[1]);
    std::string text;
    char buffer[4096];
    // Reads until the child closes its end, and before waitpid: a pipe holds a limited amount, so
    // a child with more to say would block while the parent waited for it to finish.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed: " + std::to_string(status);
}

TEST(paletteoverride, whatmaynotbereadisreportedwiththesystemscause)
{
    const std::string gpl = recoloured(setnamed("Shell"), 5150, palfile::format::gpl);
    // Read without search permission (0444) lets a folder's names be listed but nothing in it be
    // opened, so the problem is reported one level further down than with mode 0.
    const permissioncase cases[] = {
        {"the folder, no permission at all", "", 0, {": cannot be read: Permission denied"}},
        {"the folder, read but no search", "", 0444, {"/Shell: cannot be read: Permission denied"}},
        {"the set's folder, no permission at all", "Shell", 0, {"/Shell: cannot be read: Permission denied"}},
        {"the set's folder, read but no search",
         "Shell",
         0444,
         {"/Shell/5150.gpl: cannot be read: Permission denied"}},
        {"a palette file", "Shell/5150.gpl", 0, {"/Shell/5150.gpl: cannot be read: Permission denied"}},
    };
    for (const permissioncase& c : cases) {
        tempdir root;
        root.write("pals/Shell/5150.gpl", gpl);
        // The unprivileged child has to pass through the temporary folder. Without search
        // permission there, the cases would fail on the way and not at the path under test.
        ASSERT_EQ(chmod(root.str().c_str(), 0755), 0);
        const std::string folder = root.str() + "/pals";
        // An empty path means the folder itself, without a slash.
        const std::string denied = folder + (*c.path ? "/" : "") + c.path;
        ASSERT_EQ(chmod(denied.c_str(), c.mode), 0);
        std::string expected;
        for (const std::string& line : c.problems)
            expected += folder + line + "\n";
        EXPECT_EQ(problemsasunprivileged(folder), expected) << c.what;
        // Gives the permissions back, since an ordinary user could not empty a folder that may not
        // be listed or searched. The check above is an EXPECT, so this runs even after a mismatch.
        chmod(denied.c_str(), 0755);
    }
}

TEST(paletteoverride, amissingfolderandafifoarereportednotwaitedfor)
{
    tempdir root;
    const std::string missing = root.str() + "/nothing";
    EXPECT_EQ(paloverride::read(missing, setnamed("Shell")).problems,
              std::vector<std::string>{missing + ": cannot be read: No such file or directory"});

    // Also creates the folder morrowen, which mkfifo does not do.
    root.write("pals/morrowen/x.txt", "");
    // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it that way would hang the test. The name is a proper palette
    // name, so it is not refused for that.
    ASSERT_EQ(mkfifo((root.str() + "/pals/morrowen/-1.gpl").c_str(), 0600), 0);
    const std::string fifo = root.str() + "/pals/morrowen/-1.gpl";
    EXPECT_EQ(paloverride::read(root.str() + "/pals", setnamed("morrowen")).problems,
              (std::vector<std::string>{fifo + ": not a regular file",
                                        root.str() + "/pals/morrowen/x.txt: not a palette file: the name must be "
                                                     "<index>.<ext>, <ext> one of gpl, pal, act, png, hex"}));
}

// The set's folder swapped for a link to another folder of palettes after
// it was looked at, just before it is opened (the seam's "enter" point):
// it is refused, never read through the link; and a palette file that is
// a link is not read either.
std::string swapfolder;
// The seam takes a plain function, which is why the folder comes from the variable above. It must
// strike once: on a second call Shell would be the link and kept already there, so rename would
// throw.
void swapsetfolder(const char* point, const char* name)
{
    if (std::string(point) != "enter" || std::string(name) != "Shell")
        return;
    std::filesystem::rename(swapfolder + "/Shell", swapfolder + "/../kept");
    // A relative link target counts from the folder the link is in, so from pals this leads to the
    // folder other beside it.
    std::filesystem::create_directory_symlink("../other", swapfolder + "/Shell");
}

TEST(paletteoverride, linksarenotfollowedinsidethefolder)
{
    const std::string gpl = recoloured(setnamed("Shell"), 5150, palfile::format::gpl);
    tempdir root;
    const std::string folder = root.str() + "/pals";
    root.write("pals/Shell/5150.gpl", gpl);
    // A proper palette, so following the link would give a palette and no problem, which the
    // checks would notice.
    root.write("other/5150.gpl", gpl);
    swapfolder = folder;
    testseam::at = swapsetfolder;
    const paloverride::found swapped = paloverride::read(folder, setnamed("Shell"));
    // Cleared at once, so that the reads further down are not swapped again.
    testseam::at = nullptr;
    EXPECT_EQ(swapped.problems, std::vector<std::string>{folder + "/Shell is a link: not followed"});
    EXPECT_TRUE(swapped.palettes.empty());

    // Removes the link itself and not the folder it points to; then the real folder is put back.
    std::filesystem::remove(folder + "/Shell");
    std::filesystem::rename(root.str() + "/kept", folder + "/Shell");
    std::filesystem::rename(folder + "/Shell/5150.gpl", root.str() + "/5150.gpl");
    // Two levels up from pals/Shell is the temporary folder, where the file was just moved. The
    // link leads to a readable palette, so only its being a link can be the reason for the
    // refusal.
    std::filesystem::create_symlink("../../5150.gpl", folder + "/Shell/5150.gpl");
    EXPECT_EQ(paloverride::read(folder, setnamed("Shell")).problems,
              std::vector<std::string>{folder + "/Shell/5150.gpl: cannot be read: a symbolic link, not followed"});

    // A set folder that is a link when the folder is listed is named as one.
    std::filesystem::remove_all(folder + "/Shell");
    std::filesystem::create_directory_symlink("../other", folder + "/Shell");
    // The same words as for the folder swapped during the read: both ways must end alike.
    EXPECT_EQ(paloverride::read(folder, setnamed("Shell")).problems,
              std::vector<std::string>{folder + "/Shell is a link: not followed"});
}

// The lookup gives the file's colours, with the built-in alpha where the
// file has none, and the built-in index and kind; other sets and palettes
// without a file keep their own.
TEST(paletteoverride, lookupanswerswiththeinstalledpalettes)
{
    const pplset& lushday = setnamed("lushday");
    tempdir root;
    root.write("pals/lushday/506.act", recoloured(lushday, 506, palfile::format::act));
    // Index -1 is the fallback, so its alpha of 99 shows later that a miss is answered from this
    // file.
    root.write("pals/lushday/-1.png", recoloured(lushday, -1, palfile::format::png, 99));
    paloverride::found got = paloverride::read(root.str() + "/pals", lushday);
    ASSERT_TRUE(got.problems.empty());
    // A copy taken before install, since the same lookup answers with the file's palette
    // afterwards.
    const palette builtin506 = *pal::findpal(506, "lushday").pal;
    paloverride::install(lushday, got.palettes);

    const palette* p506 = pal::findpal(506, "LUSHDAY").pal;
    // Position 11 holds the built-in 506; another address means the installed palette was found,
    // here with the set's name in another case.
    EXPECT_NE(p506, &lushday.palettes[11]);
    EXPECT_EQ(p506->index, 506);
    EXPECT_EQ(p506->kind, builtin506.kind);
    for (int c = 0; c < 256; ++c) {
        // The ACT file has no alpha, so the fourth byte must be the built-in one of the same
        // colour.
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
    // The same index in another set: installing for lushday must not reach lushnight.
    EXPECT_EQ(pal::findpal(506, "lushnight").pal, &setnamed("lushnight").palettes[11]);

    // An empty list takes the installed palettes away again, so the lookup gives the built-in
    // address. It also keeps them from tests that run later in this process.
    paloverride::install(lushday, {});
    EXPECT_EQ(pal::findpal(506, "lushday").pal, &lushday.palettes[11]);
}

}  // namespace
