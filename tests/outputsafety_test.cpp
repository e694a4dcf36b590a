// The file system around the tools is hostile: names that read as paths,
// links and FIFOs at output names, a mistyped set over a converted tree,
// signals in the middle of a PNG, two runs over one tree.  Whatever happens,
// no file the user owns is damaged and every PNG left behind is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 3 + y * 7 + 2); }

const storedbitmap small = makebitmap(5, 3, ramp);

// Temporary files begin with "."; none may outlive a run.
std::vector<std::string> leftovers(const tempdir& root)
{
    std::vector<std::string> found;
    for (const std::string& name : treefiles(root.str()))
        if (fs::path(name).filename().string()[0] == '.')
            found.push_back(name);
    return found;
}

bool endswithcompletion(const toolrun& run)
{
    return run.status == 0 && run.out.size() >= completion.size() &&
           run.out.compare(run.out.size() - completion.size(), completion.size(), completion) == 0;
}

// A tool that blocks (on a FIFO, say) is ended by timeout(1) with status 124
// instead of hanging the test.
toolrun runbounded(const char* program, const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<std::string> command{"60", program};
    command.insert(command.end(), args.begin(), args.end());
    return runtool("/usr/bin/timeout", command, cwd);
}

// Names that would act as paths: a directory "q\..\.." and a file
// "q\..\..\victim.bmp" inside the tree lead, once their backslashes become
// separators, to the files above the tree.  They are never used.
TEST(outputsafety, namesholdingbackslashesareskipped)
{
    if (toolrunner())
        GTEST_SKIP() << "such names cannot exist on Windows";
    tempdir root;
    root.write("victim.bmp", pbmprecord(small));
    root.write("t/q/keep", "a directory the names lead through");
    root.write("t/q\\..\\..\\victim.bmp", pbmprecord(small));
    root.write("t/q\\..\\../inner.bmp", pbmprecord(small));
    root.write("t/good.bmp", pbmprecord(small));
    const std::set<std::string> before = treefiles(root.str());

    struct walkcase {
        const char* name;
        std::vector<std::string> args;
    };
    for (const walkcase& c : {walkcase{"recursion on", {"t", "Shell", "n", "r"}}, walkcase{"recursion off", {"t"}}}) {
        SCOPED_TRACE(c.name);
        toolrun run = runtool(pictconvpath, c.args, root.str());
        EXPECT_TRUE(endswithcompletion(run)) << run.out;
        EXPECT_EQ(run.out.find("victim"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("inner"), std::string::npos) << run.out;
        std::set<std::string> expected = before;
        expected.insert("t/good.png");
        EXPECT_EQ(treefiles(root.str()), expected);
        fs::remove(root.path() / "t/good.png");
    }
}

// What stands at an output name is either replaced as a name or refused;
// it is never written through.
TEST(outputsafety, linksandfifosatoutputnamesarenotwrittenthrough)
{
    if (toolrunner())
        GTEST_SKIP() << "links and FIFOs as POSIX has them";
    tempdir root;
    root.write("outside.txt", "a file outside the tree");
    root.write("t/y.bmp", pbmprecord(small));
    root.write("t/z.bmp", pbmprecord(small));
    root.write("t/big.bmp", pbmprecord(small));
    root.write("t/f.pft", fontfilebytes(pbmastream({pbmprecord(small)})));
    fs::create_symlink("y.bmp", root.path() / "t/y.png");
    fs::create_symlink("../outside.txt", root.path() / "t/z.png");
    fs::create_hard_link(root.path() / "t/f.pft", root.path() / "t/f.pft.000.png");
    ASSERT_EQ(mkfifo((root.path() / "t/big.png").c_str(), 0644), 0);
    const filestate input = stateof(root.path() / "t/y.bmp");
    const filestate outside = stateof(root.path() / "outside.txt");
    const filestate font = stateof(root.path() / "t/f.pft");

    struct runcase {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // each must be printed
    };
    const std::vector<runcase> cases = {
        {"pictconv",
         pictconvpath,
         {"t"},
         {"unable to open t\\y.png (w+b)!\n", "unable to open t\\z.png (w+b)!\n",
          "unable to open t\\big.png (w+b)!\n"}},
        {"pictconv, unknown set",
         pictconvpath,
         {"t", "shel"},
         {"unable to open t\\y.png (w+b)!\n", "unable to open t\\big.png (w+b)!\n"}},
        {"fontconv", fontconvpath, {"t"}, {"attempting to write t\\f.pft.000.png\n"}},
    };
    for (const runcase& c : cases) {
        SCOPED_TRACE(c.name);
        toolrun run = runbounded(c.program, c.args, root.str());
        EXPECT_TRUE(endswithcompletion(run)) << "status " << run.status << "\n" << run.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "missing in:\n" << run.out;
        EXPECT_TRUE(fs::is_symlink(root.path() / "t/y.png"));
        EXPECT_TRUE(fs::is_symlink(root.path() / "t/z.png"));
        EXPECT_TRUE(fs::is_fifo(root.path() / "t/big.png"));
        EXPECT_EQ(stateof(root.path() / "t/y.bmp"), input);
        EXPECT_EQ(stateof(root.path() / "outside.txt"), outside);
        EXPECT_EQ(stateof(root.path() / "t/f.pft"), font);
        EXPECT_TRUE(leftovers(root).empty());
    }
    // The hard link's name now holds the PNG; the font keeps its bytes.
    expectpicture(root.str() + "/t/f.pft.000.png", small, "Shell", 0);
}

// What every platform can express: a directory or a read-only file at an
// output name is refused and left alone, an ordinary file is replaced whole,
// and no temporary file is left.
TEST(outputsafety, refusedoutputsareleftaloneandothersreplaced)
{
    tempdir root;
    for (const char* name : {"dir", "readonly", "old"})
        root.write(std::string("d/") + name + ".bmp", pbmprecord(small));
    root.write("d/dir.png/keep", "a directory where an output goes");
    root.write("d/readonly.png", "a read-only file");
    fs::permissions(root.path() / "d/readonly.png", fs::perms::owner_read | fs::perms::group_read);
    root.write("d/old.png", "the PNG of an earlier run");
    const filestate readonly = stateof(root.path() / "d/readonly.png");

    toolrun run = runtool(pictconvpath, {"d"}, root.str());
    EXPECT_TRUE(endswithcompletion(run)) << run.out;
    for (const char* line : {"attempting to write d\\dir.png\nunable to open d\\dir.png (w+b)!\n",
                             "attempting to write d\\readonly.png\nunable to open d\\readonly.png (w+b)!\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "missing in:\n" << run.out;
    EXPECT_EQ(stateof(root.path() / "d/readonly.png"), readonly);
    expectpicture(root.str() + "/d/old.png", small, "Shell", 0);
    EXPECT_TRUE(leftovers(root).empty());
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"d/dir.bmp", "d/dir.png/keep", "d/readonly.bmp",
                                                            "d/readonly.png", "d/old.bmp", "d/old.png"}));
    fs::permissions(root.path() / "d/readonly.png", fs::perms::owner_all);
}

// As a runner who is not the superuser, a PNG is replaced only where that
// runner may write it: by the owner's write bit when the runner owns it,
// else as the system grants (groups, other, access lists).  The tool runs
// as nobody (65534) in a forked child.
TEST(outputsafety, pngsofotherownersarejudgedforanunprivilegedrunner)
{
    if (toolrunner() || geteuid() != 0)
        GTEST_SKIP() << "needs to run the tool as another user (the superuser may)";
    constexpr uid_t nobody = 65534;
    tempdir root;
    struct owned {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool replaced;
    };
    const owned cases[] = {
        {"mine", nobody, 0644, true},           // the owner's write bit
        {"minereadonly", nobody, 0466, false},  // the owner may not write, whatever others may
        {"rootsprivate", 0, 0644, false},       // another owner's file others may not write
        {"rootsshared", 0, 0666, true},         // another owner's file anyone may write
    };
    for (const owned& c : cases) {
        root.write(std::string("d/") + c.name + ".bmp", pbmprecord(small));
        root.write(std::string("d/") + c.name + ".png", "an earlier PNG");
        const std::string png = root.str() + "/d/" + c.name + ".png";
        ASSERT_EQ(chown(png.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(png.c_str(), c.mode), 0);
    }
    ASSERT_EQ(chmod(root.str().c_str(), 0755), 0);
    ASSERT_EQ(chmod((root.str() + "/d").c_str(), 0777), 0);
    // The build tree may lie where nobody may not go (a clone under /root):
    // the tool runs from a copy beside the tree.
    const std::string tool = root.str() + "/pictconv";
    fs::copy_file(pictconvpath, tool);
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    const std::string out = root.str() + "/out.txt";
    pid_t child = fork();
    if (child == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(root.str().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(126);
        execl(tool.c_str(), tool.c_str(), "d", "lushday", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string printed = readbytes(out);
    for (const owned& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = root.str() + "/d/" + c.name + ".png";
        const std::string refused = std::string("unable to open d\\") + c.name + ".png (w+b)!\n";
        if (c.replaced) {
            expectpicture(png, small, "lushday", 0);
            EXPECT_EQ(printed.find(refused), std::string::npos) << printed;
        } else {
            EXPECT_EQ(readbytes(png), "an earlier PNG");
            EXPECT_NE(printed.find(refused), std::string::npos) << printed;
        }
    }
    EXPECT_TRUE(leftovers(root).empty());
}

// A mistyped set name over a converted tree leaves every PNG as it was.
TEST(outputsafety, unknownsetleavesexistingpngsuntouched)
{
    tempdir root;
    root.write("d/a.bmp", pbmprecord(small));
    root.write("d/b.pba", pbmastream({pbmprecord(small), pbmprecord(small)}));
    ASSERT_TRUE(endswithcompletion(runtool(pictconvpath, {"d"}, root.str())));
    ASSERT_TRUE(endswithcompletion(runtool(packconvpath, {"d"}, root.str())));
    const std::map<std::string, filestate> before = treestate(root.str());
    ASSERT_EQ(before.size(), 5u);

    for (const char* program : {pictconvpath, packconvpath}) {
        toolrun run = runtool(program, {"d", "shel"}, root.str());
        EXPECT_TRUE(endswithcompletion(run));
        EXPECT_NE(run.out.find("pal::getglobalpal: UNABLE TO FIND PPLSET shel\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Bitmap Flags"), std::string::npos) << run.out;
    }
    EXPECT_EQ(treestate(root.str()), before);
}

// The signal comes from the tests' build of the tool at the moment the PNG's
// file has been created (tests/seam/seamhook.cpp): a PNG is encoded in
// memory first and its file exists only while its bytes go out, too short a
// time to catch from outside.
TEST(outputsafety, signalsmidwriteleavenothingbehind)
{
    if (toolrunner())
        GTEST_SKIP() << "signals reach the runner, not the tool";
    tempdir root;
    root.write("d/huge.bmp", pbmprecord(makebitmap(3000, 3000, noisepixel)));
    root.write("d/huge.png", "the PNG of an earlier run");
    const filestate old = stateof(root.path() / "d/huge.png");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        setenv("CONV_SEAM_AT", "created", 1);
        setenv("CONV_SEAM_SIGNAL", std::to_string(sig).c_str(), 1);
        pid_t pid = spawntool(PICTCONV_SEAM_PATH, {"d"}, root.str());
        unsetenv("CONV_SEAM_AT");
        unsetenv("CONV_SEAM_SIGNAL");
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(stateof(root.path() / "d/huge.png"), old);
        EXPECT_TRUE(leftovers(root).empty());
        EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{"d/huge.bmp", "d/huge.png"}));
    }
}

// The reader of the console goes away (fontconv dir | head): the tool dies
// by SIGPIPE at its next write and leaves only whole PNGs.
TEST(outputsafety, aclosedconsolepipeleavesonlywholepngs)
{
    if (toolrunner())
        GTEST_SKIP() << "signals reach the runner, not the tool";
    tempdir root;
    std::vector<std::string> records(300, pbmprecord(small));
    root.write("d/f.pft", fontfilebytes(pbmastream(records)));
    int pipefd[2];
    ASSERT_EQ(pipe2(pipefd, O_CLOEXEC), 0);
    close(pipefd[0]);
    pid_t pid = spawntool(fontconvpath, {"d"}, root.str(), pipefd[1]);
    close(pipefd[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_TRUE(leftovers(root).empty());
    for (const std::string& name : treefiles(root.str()))
        if (name != "d/f.pft")
            expectpicture(root.str() + "/" + name, small, "Shell", 0);
}

// Two runs at once over one tree: each PNG is put in place whole, so every
// PNG decodes whichever run wrote it last.
TEST(outputsafety, concurrentrunsleavewholepngs)
{
    tempdir root;
    const storedbitmap mid = makebitmap(300, 200, noisepixel, BMA_TRANSLUCENT);
    for (int i = 0; i < 4; ++i) {
        root.write("d/p" + std::to_string(i) + ".bmp", pbmprecord(i % 2 ? mid : small));
        root.write("d/a" + std::to_string(i) + ".pba", pbmastream({pbmprecord(mid), pbmprecord(small)}));
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> runs;
        for (const char* program : {pictconvpath, pictconvpath, packconvpath, packconvpath})
            runs.push_back(spawntool(program, {"d"}, root.str()));
        for (pid_t pid : runs) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_TRUE(leftovers(root).empty());
        for (int i = 0; i < 4; ++i) {
            std::string n = std::to_string(i);
            expectpicture(root.str() + "/d/p" + n + ".png", i % 2 ? mid : small, "Shell", (i % 2 ? mid : small).flags);
            expectpicture(root.str() + "/d/a" + n + ".pba.000.png", mid, "Shell", mid.flags);
            expectpicture(root.str() + "/d/a" + n + ".pba.001.png", small, "Shell", 0);
        }
    }
}

}  // namespace
