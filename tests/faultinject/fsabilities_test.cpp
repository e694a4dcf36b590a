// File systems that lack what the tools prefer, as the fault builds make
// them answer (faultseam.cpp, FAULT_DENY): no unnamed files, no renames
// that refuse to replace, no hard links, no /proc.  Every PNG is still put
// in place, each missing way is tried once per file system and not again,
// and a call failing for another reason costs that one PNG only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

const char* const pictfault = PICTCONV_FAULT_PATH;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 3 + y * 5 + 1); }

const storedbitmap small = makebitmap(5, 3, ramp, 0, 509);
const storedbitmap other = makebitmap(4, 4, ramp, BMA_TRANSPARENT, 509);

// A tree of two directories, new names in both and, in the second, a PNG
// of an earlier run (mode 0640) to be replaced.
struct tree {
    tempdir root;
    tree()
    {
        root.write("t/a.bmp", pbmprecord(small));
        root.write("t/b.bmp", pbmprecord(other));
        root.write("t/s/c.bmp", pbmprecord(small));
        root.write("t/s/d.bmp", pbmprecord(other));
        root.write("t/s/d.png", "a PNG of an earlier run");
        chmod((root.str() + "/t/s/d.png").c_str(), 0640);
    }
    void expectconverted() const
    {
        expectpicture(root.str() + "/t/a.png", small, "lushday", 0);
        expectpicture(root.str() + "/t/b.png", other, "lushday", BMA_TRANSPARENT);
        expectpicture(root.str() + "/t/s/c.png", small, "lushday", 0);
        expectpicture(root.str() + "/t/s/d.png", other, "lushday", BMA_TRANSPARENT);
        struct stat st;
        ASSERT_EQ(stat((root.str() + "/t/s/d.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced PNG keeps its mode";
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            if (entry.path().filename().string()[0] == '.')
                found.push_back(entry.path().string());
        return found;
    }
};

// What the run printed and how often each denied call was made.
struct denyrun {
    toolrun run;
    std::string errors;
    std::map<std::string, int> denied;
};

denyrun rundenied(const tree& t, const std::string& deny, const std::vector<std::pair<const char*, std::string>>& more = {})
{
    const std::string report = t.root.str() + "/report.txt";
    const std::string errfile = t.root.str() + "/stderr.txt";
    environment denial("FAULT_DENY", deny);
    environment trace("FAULT_TRACE", "1");
    environment count("FAULT_COUNT_FILE", report);
    std::vector<std::unique_ptr<environment>> settings;
    for (const auto& [name, value] : more)
        settings.push_back(std::make_unique<environment>(name, value));
    denyrun result;
    result.run = runtool(pictfault, {"t", "lushday", "n", "r"}, t.root.str(), errfile);
    result.errors = readbytes(errfile);
    std::istringstream lines(readbytes(report));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("denied - ", 0) == 0)
            ++result.denied[line.substr(9)];
    }
    fs::remove(report);
    fs::remove(errfile);
    return result;
}

// One row per kind of file system: what it answers to each way the tools
// try, in order.  Each way it lacks is tried once in the run (both
// directories are on one file system), and every PNG is put in place.
struct fskind {
    const char* name;
    const char* deny;
    std::vector<std::pair<const char*, int>> triedonce;  // denied calls made exactly once
};

std::ostream& operator<<(std::ostream& out, const fskind& k) { return out << k.name; }

class filesystems : public testing::TestWithParam<fskind> {};

TEST_P(filesystems, everypngisputinplace)
{
    const fskind& k = GetParam();
    tree t;
    denyrun result = rundenied(t, k.deny);
    EXPECT_EQ(result.run.status, 0);
    EXPECT_EQ(result.run.out.find("unable to"), std::string::npos) << result.run.out;
    EXPECT_EQ(result.errors, "");
    t.expectconverted();
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
    for (const auto& [call, times] : k.triedonce)
        EXPECT_EQ(result.denied[call], times) << call << ": a missing way is tried once per file system";
}

const fskind fskinds[] = {
    {"local", "", {}},
    {"nounnamedfiles", "openat.tmpfile:EOPNOTSUPP", {{"openat.tmpfile", 1}}},
    {"nounnamedfilesolderkernel", "openat.tmpfile:EISDIR", {{"openat.tmpfile", 1}}},
    {"norenamenoreplace", "openat.tmpfile:EOPNOTSUPP,renameat2:EINVAL", {{"openat.tmpfile", 1}, {"renameat2", 1}}},
    // A FUSE mount (NTFS, SSH) or a network share: none of the three.
    {"fuse", "openat.tmpfile:EOPNOTSUPP,renameat2:EINVAL,linkat:EPERM",
     {{"openat.tmpfile", 1}, {"renameat2", 1}, {"linkat", 1}}},
    {"networkshare", "openat.tmpfile:EINVAL,renameat2:ENOSYS,linkat:EXDEV",
     {{"openat.tmpfile", 1}, {"renameat2", 1}, {"linkat", 1}}},
    // Unnamed files the process may not name: neither through the
    // descriptor (an unprivileged process on an older kernel) nor /proc.
    {"nonamingofunnamedfiles", "proc:ENOENT,linkat:ENOENT", {{"linkat", 1}}},
    // A kernel without the call that lists a file's attributes relative to
    // its directory: through /proc, or without /proc by opening the file.
    {"olderkernel", "syscall:ENOSYS", {{"syscall", 1}}},
    {"olderkernelwithoutproc", "syscall:ENOSYS,proc:ENOENT", {{"syscall", 1}}},
    // A file system on which no name can be removed (every removal an I/O
    // error): the run needs none, and the probe of how to name unnamed
    // files makes no name that would stay.
    {"noremovals", "unlinkat:EIO", {}},
};

INSTANTIATE_TEST_SUITE_P(table, filesystems, testing::ValuesIn(fskinds),
                         [](const testing::TestParamInfo<fskind>& info) { return std::string(info.param.name); });

// No /proc, and the link of one PNG fails with ENOENT (its directory was
// removed just before): that PNG alone fails.  The error says nothing about
// whether the kernel lets the process name unnamed files.
TEST(fsabilities, afailedlinkinaremoveddirectorycoststhatpngonly)
{
    tree t;
    // The first linkat is the probe; the second gives the first PNG its name.
    denyrun result = rundenied(t, "proc:ENOENT", {{"FAULT_ONLY", "linkat"}, {"FAULT_FAIL_AT", "2"}, {"FAULT_ERRNO", "ENOENT"}});
    EXPECT_EQ(result.run.status, 0);
    std::size_t refused = 0;
    for (std::size_t at = result.run.out.find("unable to open"); at != std::string::npos;
         at = result.run.out.find("unable to open", at + 1))
        ++refused;
    EXPECT_EQ(refused, 1u) << result.run.out;
    std::size_t written = 0;
    for (const char* png : {"t/a.png", "t/b.png", "t/s/c.png", "t/s/d.png"})
        written += readbytes(t.root.path() / png).rfind("\x89PNG", 0) == 0;
    EXPECT_EQ(written, 3u) << "every PNG but the one whose link failed:\n" << result.run.out;
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
}

// The link that gives a PNG's unnamed file its free name is the first look
// at that name.  When it fails as opening a file at the name would have
// (the name too long, the directory removed or closed to new names, the
// file system read-only or full), the PNG gets the lines of a name that
// cannot be opened: "attempting to write" and the refusal alone, with one
// job and with four.  A failure of the file being linked comes after the
// bitmap's lines, as any failure to write it does.
TEST(fsabilities, alinkrefusingthenameprintsthelinesofanopenthatfailed)
{
    const struct {
        const char* error;
        bool alone;
    } cases[] = {{"ENAMETOOLONG", true}, {"ENOENT", true},  {"ENOTDIR", true}, {"ELOOP", true},  {"EACCES", true},
                 {"EPERM", true},        {"EROFS", true},   {"ENOSPC", true},  {"EDQUOT", true}, {"EIO", true},
                 {"ENOMEM", true},       {"EMLINK", false}, {"EXDEV", false},  {"EINVAL", false}};
    for (const char* jobs : {"1", "4"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.error) + ", " + jobs + " jobs");
            tree t;
            // The first linkat is the probe; the second names the first PNG.
            denyrun result = rundenied(t, "",
                                       {{"FAULT_ONLY", "linkat"},
                                        {"FAULT_FAIL_AT", "2"},
                                        {"FAULT_ERRNO", c.error},
                                        {"NOLVARCONV_JOBS", jobs}});
            const std::string& out = result.run.out;
            EXPECT_EQ(result.run.status, 0);
            const std::size_t refusal = out.find("unable to open ");
            ASSERT_NE(refusal, std::string::npos) << out;
            EXPECT_EQ(out.find("unable to open ", refusal + 1), std::string::npos) << out;
            const std::string name = out.substr(refusal + 15, out.find(" (w+b)!\n", refusal) - refusal - 15);
            const std::size_t before = out.rfind('\n', refusal - 2) + 1;
            const std::string previous = out.substr(before, refusal - before);
            if (c.alone)
                EXPECT_EQ(previous, "attempting to write " + name + "\n") << out;
            else
                EXPECT_EQ(previous.rfind("Bitmap Flags = ", 0), 0u) << out;
            EXPECT_EQ(result.errors, "");
            EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
        }
}

// Standard output closed at start and no /dev/null to put in its place:
// the tool says so on standard error, which is open, and stops with status
// 1 before it opens anything else.
TEST(fsabilities, astreamthatcannotbemadesafeissaidonstandarderror)
{
    tree t;
    const auto before = treestate(t.root.str());
    const std::string errfile = t.root.str() + "/stderr.txt";
    environment at("FAULT_FAIL_AT", "1");
    environment which("FAULT_ONLY", "open");
    environment error("FAULT_ERRNO", "ENOENT");
    toolrun run = runtool("/bin/sh", {"-c", "exec \"$0\" t lushday n r >&-", pictfault}, t.root.str(), errfile);
    EXPECT_EQ(run.status, 1);
    const std::string said = readbytes(errfile);
    fs::remove(errfile);
    EXPECT_NE(said.find("/dev/null"), std::string::npos) << said;
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
    EXPECT_EQ(treestate(t.root.str()), before);
}

}  // namespace
