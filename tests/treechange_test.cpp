// The tree changes while a tool runs: directories swapped for links, inputs
// swapped for FIFOs, output names taken meanwhile, signals at the worst
// moment, standard streams closed, PNGs of other owners.  Each race is
// played out at a named point of the tools' seam builds (seam/seamhook.cpp),
// in each way the tools may write a PNG (see way below).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

const char* const fontseam = FONTCONV_SEAM_PATH;
const char* const pictseam = PICTCONV_SEAM_PATH;
const char* const packseam = PACKCONV_SEAM_PATH;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 3 + y * 7 + 2); }

const storedbitmap small = makebitmap(5, 3, ramp, 0, 509);
const storedbitmap other = makebitmap(4, 4, ramp, BMA_TRANSPARENT, 509);

// Runs a seam build with the seam's settings; timeout(1) ends a tool that
// blocks, with status 124, instead of hanging the test.
toolrun runseam(const char* tool, const std::vector<std::string>& seam, const std::vector<std::string>& args,
                const std::string& cwd)
{
    std::vector<std::string> command{"60", "/usr/bin/env"};
    command.insert(command.end(), seam.begin(), seam.end());
    command.push_back(tool);
    command.insert(command.end(), args.begin(), args.end());
    return runtool("/usr/bin/timeout", command, cwd);
}

// Every name below root beginning with "." that the test did not make:
// the tools' temporary files.
std::vector<std::string> leftovers(const tempdir& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        if (entry.path().filename().string().rfind(".conv", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// The ways a PNG is written: an unnamed file named through its descriptor,
// the same named through /proc (where the kernel refuses the first), and a
// named temporary file from the start (where there are no unnamed files).
enum class way { unnamed, throughproc, named };
const way ways[] = {way::unnamed, way::throughproc, way::named};

std::string wayname(way w) { return w == way::unnamed ? "unnamed" : w == way::throughproc ? "throughproc" : "named"; }

// The seam settings of one case, in the chosen way of writing PNGs.
std::vector<std::string> seam(way w, std::vector<std::string> settings)
{
    if (w == way::throughproc)
        settings.push_back("CONV_SEAM_PROCNAMING=1");
    if (w == way::named)
        settings.push_back("CONV_SEAM_NAMEDTEMP=1");
    return settings;
}

class treechange : public testing::TestWithParam<way> {
protected:
    void SetUp() override
    {
        if (toolrunner())
            GTEST_SKIP() << "the tree is guarded on POSIX only";
    }
    way written() const { return GetParam(); }
};

// The directory of the file being converted is moved away and a link to
// the user's photos put in its place while the first PNG is written: every
// PNG still goes into the directory the file was read from.
TEST_P(treechange, pngsgowherethefilewasreadwhateverhappenstoitsname)
{
    tempdir root;
    root.write("tree/sub/holiday.pba", pbmastream({pbmprecord(small), pbmprecord(other), pbmprecord(small)}));
    root.write("photos/holiday.pba.001.png", "the user's own photo");
    const auto photos = treestate(root.str() + "/photos");

    toolrun run = runseam(packseam,
                          seam(written(), {"CONV_SEAM_AT=name", "CONV_SEAM_RUN=mv tree/sub tree/sub.real && "
                                                                "ln -s ../photos tree/sub"}),
                          {"tree", "lushday", "n", "r"}, root.str());
    EXPECT_EQ(run.out, packbanner + "processing tree\\sub\\holiday.pba\n" +
                           wrotelines("tree\\sub\\holiday.pba.000.png", "lushday", 509, 0) +
                           wrotelines("tree\\sub\\holiday.pba.001.png", "lushday", 509, 1) +
                           wrotelines("tree\\sub\\holiday.pba.002.png", "lushday", 509, 0) + completion);
    EXPECT_EQ(treestate(root.str() + "/photos"), photos);
    const std::string real = root.str() + "/tree/sub.real/holiday.pba.";
    expectpicture(real + "000.png", small, "lushday", 0);
    expectpicture(real + "001.png", other, "lushday", 1);
    expectpicture(real + "002.png", small, "lushday", 0);
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

// A listed directory swapped for a link to another tree before the walk
// enters it is skipped like one that cannot be listed.
TEST_P(treechange, adirectoryswappedforalinkisnotentered)
{
    tempdir root;
    root.write("tree/a.pba", pbmastream({pbmprecord(small)}));
    root.write("tree/sub/b.pba", pbmastream({pbmprecord(small)}));
    root.write("art/b.pba", pbmastream({pbmprecord(other)}));
    root.write("art/b.pba.000.png", "a hand-edited PNG");
    const auto art = treestate(root.str() + "/art");

    toolrun run = runseam(
        packseam,
        seam(written(), {"CONV_SEAM_AT=enter", "CONV_SEAM_RUN=mv tree/sub tree/sub.real && ln -s ../art tree/sub"}),
        {"tree", "lushday", "n", "r"}, root.str());
    EXPECT_EQ(run.out, packbanner + "processing tree\\a.pba\n" + wrotelines("tree\\a.pba.000.png", "lushday", 509, 0) +
                           completion);
    EXPECT_EQ(treestate(root.str() + "/art"), art);
    EXPECT_EQ(treefiles(root.str() + "/tree"), (std::set<std::string>{"a.pba", "a.pba.000.png", "sub.real/b.pba"}));
}

// An input swapped for a FIFO after it was listed is refused at once, as a
// file that cannot be opened; the run never waits for a writer.
TEST_P(treechange, aninputswappedforafifoisrefusedwithoutwaiting)
{
    tempdir root;
    root.write("tree/x.bmp", pbmprecord(small));
    toolrun run =
        runseam(pictseam, seam(written(), {"CONV_SEAM_AT=open", "CONV_SEAM_RUN=rm tree/x.bmp && mkfifo tree/x.bmp"}),
                {"tree", "lushday"}, root.str());
    EXPECT_EQ(run.status, 0) << "124: the tool waited for the FIFO";
    EXPECT_EQ(run.out, pictbanner + pictsettings("no", "lushday") + "unable to open tree\\x.bmp (rb)!\n" +
                           "unable to load tree\\x.bmp!\n" + completion);
}

// A name taken while the PNG is written is judged when the PNG is to take
// it: a FIFO, a link or a directory that appeared is kept and the PNG
// refused; a regular file is replaced.  A named temporary file judged the
// name when it was made, so its lines come before the refusal; an unnamed
// file is written before the name is first looked at (the link is tried
// first), so a name refused then gets its refusal alone.  So does a name
// at which no file can be made, whichever look finds it: one longer than
// the file system allows (a 255-byte input gives a 263-byte PNG name), or
// one whose directory was removed meanwhile.
enum class atthename { png, kept, nothing };  // what the name holds after the run

struct takencase {
    const char* name;
    const char* make;  // run in the tree at the moment the PNG is to be named; $png is its name
    atthename after;
    bool earlier = false;      // a PNG of an earlier run stood at the name at the start
    std::size_t stem = 1;      // the length of the input's name before ".pba"
    bool alonealways = false;  // the refusal comes alone in every way of writing
};

std::ostream& operator<<(std::ostream& out, const takencase& c) { return out << c.name; }

class takenname : public testing::TestWithParam<std::tuple<takencase, way>> {};

TEST_P(takenname, isjudgedagainwhenthepngtakesit)
{
    if (toolrunner())
        GTEST_SKIP() << "the tree is guarded on POSIX only";
    const auto& [c, written] = GetParam();
    tempdir root;
    const std::string stem(c.stem, 'x');
    const std::string png = stem + ".pba.000.png";
    root.write("tree/" + stem + ".pba", pbmastream({pbmprecord(small)}));
    root.write("outside.txt", "a file outside the tree");
    if (c.earlier)
        root.write("tree/" + png, "a PNG of an earlier run");
    toolrun run = runseam(
        packseam,
        seam(written, {"CONV_SEAM_AT=name", "CONV_SEAM_RUN=cd tree && png='" + png + "' && " + c.make}),
        {"tree", "lushday"}, root.str());
    const std::string start = packbanner + "processing tree\\" + stem + ".pba\n";
    const std::string printed = start + wrotelines("tree\\" + png, "lushday", 509, 0);
    if (c.after == atthename::png) {
        EXPECT_EQ(run.out, printed + completion);
        expectpicture(root.str() + "/tree/" + png, small, "lushday", 0);
    } else {
        const std::string lines = written == way::named && !c.alonealways
                                      ? printed
                                      : start + "attempting to write tree\\" + png + "\n";
        EXPECT_EQ(run.out, lines + "unable to open tree\\" + png + " (w+b)!\n" + completion);
        struct stat st;
        if (c.after == atthename::kept) {
            ASSERT_EQ(lstat((root.str() + "/tree/" + png).c_str(), &st), 0) << "what appeared is kept";
            EXPECT_FALSE(S_ISREG(st.st_mode));
        }
    }
    EXPECT_EQ(readbytes(root.path() / "outside.txt"), "a file outside the tree");
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

const takencase takencases[] = {
    {"fifo", "mkfifo \"$png\"", atthename::kept},
    {"link", "ln -s ../outside.txt \"$png\"", atthename::kept},
    {"danglinglink", "ln -s nowhere \"$png\"", atthename::kept},
    {"directory", "mkdir \"$png\"", atthename::kept},
    {"file", "echo 'written meanwhile' > \"$png\"", atthename::png},
    {"fifoforanearlierpng", "rm \"$png\" && mkfifo \"$png\"", atthename::kept, true},
    {"linkforanearlierpng", "rm \"$png\" && ln -s ../outside.txt \"$png\"", atthename::kept, true},
    {"anotherfileforanearlierpng", "rm \"$png\" && echo 'written meanwhile' > \"$png\"", atthename::png, true},
    {"toolong", ":", atthename::nothing, false, 251, true},
    {"directoryremoved", "cd .. && rm -r tree", atthename::nothing},
};

INSTANTIATE_TEST_SUITE_P(table, takenname, testing::Combine(testing::ValuesIn(takencases), testing::ValuesIn(ways)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + wayname(std::get<1>(info.param));
                         });

// A signal that ends the process, at the moment the file is created (a
// named temporary file is not registered yet) or between a whole PNG and
// its name: the process dies by that signal, the PNG that stood at the name
// is kept, and nothing is left behind.  Only SIGKILL, which nothing can
// catch, leaves a named temporary file behind; an unnamed file vanishes.
struct signalcase {
    const char* point;
    int signal;
};

// The signal's short name; the real-time signals have none of their own.
std::string signalname(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name ? name : "RT" + std::to_string(signal - SIGRTMIN);
}

std::ostream& operator<<(std::ostream& out, const signalcase& c) { return out << c.point << " " << signalname(c.signal); }

class interrupted : public testing::TestWithParam<std::tuple<signalcase, way>> {};

TEST_P(interrupted, diesbythesignalandleavesnothing)
{
    if (toolrunner())
        GTEST_SKIP() << "signals reach the runner, not the tool";
    const auto& [c, written] = GetParam();
    tempdir root;
    root.write("d/a.bmp", pbmprecord(small));
    root.write("d/a.png", "the PNG of an earlier run");
    root.write("d/b.bmp", pbmprecord(other));
    std::vector<std::string> args =
        seam(written, {std::string("CONV_SEAM_AT=") + c.point, "CONV_SEAM_SIGNAL=" + std::to_string(c.signal)});
    args.insert(args.end(), {pictseam, "d", "lushday"});
    int status = 0;
    waitpid(spawntool("/usr/bin/env", args, root.str()), &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended by exit, status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    std::string a = readbytes(root.path() / "d/a.png");
    EXPECT_TRUE(a == "the PNG of an earlier run" || a.rfind("\x89PNG", 0) == 0) << "a.png is the old one or whole";
    if (written == way::named && c.signal == SIGKILL)
        return;
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

const signalcase signalcases[] = {
    {"created", SIGINT}, {"created", SIGTERM}, {"name", SIGINT},  {"name", SIGTERM},    {"name", SIGHUP},
    {"name", SIGQUIT},   {"name", SIGALRM},    {"name", SIGUSR1}, {"name", SIGUSR2},    {"name", SIGVTALRM},
    {"name", SIGPROF},   {"name", SIGXCPU},    {"name", SIGKILL}, {"created", SIGKILL},
    {"name", SIGRTMIN},  {"created", SIGRTMAX},
};

INSTANTIATE_TEST_SUITE_P(table, interrupted, testing::Combine(testing::ValuesIn(signalcases), testing::ValuesIn(ways)),
                         [](const auto& info) {
                             const signalcase& c = std::get<0>(info.param);
                             std::string name = std::string(c.point) + "_" + signalname(c.signal);
                             return name + "_" + wayname(std::get<1>(info.param));
                         });

// Started with standard descriptors closed, a tool opens them on the null
// device first: no file it writes can take the number of its console, and
// console text flushed while a PNG is being written never goes into it.
class closedstreams : public testing::TestWithParam<const char*> {};

TEST_P(closedstreams, consoletextnevergoesintoapng)
{
    if (toolrunner())
        GTEST_SKIP() << "descriptors as POSIX has them";
    tempdir root;
    std::vector<std::string> records(300, pbmprecord(small));
    root.write("dir/many.pba", pbmastream(records));
    root.write("dir/many.pba.000.png", "a good PNG of an earlier run");
    root.write("reference/many.pba", pbmastream({pbmprecord(small)}));
    ASSERT_EQ(runtool(packconvpath, {"reference"}, root.str()).status, 0);
    const std::string png = readbytes(root.path() / "reference/many.pba.000.png");

    toolrun run =
        runtool("/bin/sh", {"-c", std::string("exec \"$0\" dir Shell ") + GetParam(), packconvpath}, root.str());
    EXPECT_EQ(run.status, 0);
    std::set<std::string> files{"dir/many.pba"};
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "dir/many.pba.%03d.png", i);
        files.insert(name);
        ASSERT_EQ(readbytes(root.path() / name), png) << name;
    }
    EXPECT_EQ(treefiles(root.str() + "/dir").size(), files.size());
}

std::string closedname(const testing::TestParamInfo<const char*>& info)
{
    static const char* const names[] = {"inputandoutput", "output", "all", "error"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(table, closedstreams, testing::Values("<&- >&-", ">&-", "<&- >&- 2>&-", "2>&-"), closedname);

// A PNG replaced by a new run keeps its permission bits, and its owner and
// group where the runner may set them (the superuser may), as far as its
// bitmap file allows: it is never more readable than that file, nor given
// to anyone but that file's owner.
TEST(replacedpng, keepsitsmodeownerandgroup)
{
    if (toolrunner())
        GTEST_SKIP() << "owners and modes as POSIX has them";
    tempdir root;
    struct kept {
        const char* name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        mode_t source;      // the bitmap file's mode
        uid_t sourceowner;  // and owner
        mode_t made;        // the new PNG's mode
        uid_t owner;        // and owner
    };
    const bool root_user = geteuid() == 0;
    const uid_t self = geteuid();
    const uid_t other = root_user ? 4321u : self;
    const kept files[] = {
        {"private", 0600, self, getegid(), 0644, self, 0600, self},
        {"group", 0664, self, root_user ? 1234 : getegid(), 0664, self, 0664, self},
        {"other", 0644, other, root_user ? 4321u : getegid(), 0644, other, 0644, other},
        {"odd", 0751, self, getegid(), 0755, self, 0751, self},
        {"from a private file", 0644, self, getegid(), 0600, self, 0600, self},
        {"from another's file", 0644, other, getegid(), 0644, self, 0644, self},
    };
    for (const kept& f : files) {
        const std::string png = root.str() + "/d/" + f.name + ".png";
        const std::string bmp = root.str() + "/d/" + f.name + ".bmp";
        root.write(std::string("d/") + f.name + ".bmp", pbmprecord(small));
        root.write(std::string("d/") + f.name + ".png", "an earlier PNG");
        ASSERT_EQ(chmod(png.c_str(), f.mode), 0);
        ASSERT_EQ(chown(png.c_str(), f.uid, f.gid), 0);
        ASSERT_EQ(chmod(bmp.c_str(), f.source), 0);
        ASSERT_EQ(chown(bmp.c_str(), f.sourceowner, static_cast<gid_t>(-1)), 0);
    }
    toolrun run = runtool(pictconvpath, {"d", "lushday"}, root.str());
    EXPECT_EQ(run.status, 0);
    for (const kept& f : files) {
        SCOPED_TRACE(f.name);
        const std::string png = root.str() + "/d/" + f.name + ".png";
        expectpicture(png, small, "lushday", 0);
        struct stat st;
        ASSERT_EQ(stat(png.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, f.made);
        EXPECT_EQ(st.st_uid, f.owner);
        if (f.owner == f.uid) {
            EXPECT_EQ(st.st_gid, f.gid);
        }
    }
}

// An access control list as the kernel stores it in the attribute
// system.posix_acl_access or system.posix_acl_default: a version, then one
// entry (tag, permissions, id) for each class, in order of tag and id.
struct aclentry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
constexpr std::uint16_t ownerentry = 1, userentry = 2, groupentry = 4, maskentry = 0x10, otherentry = 0x20;
constexpr std::uint32_t noid = 0xFFFFFFFF;

std::string aclbytes(const std::vector<aclentry>& entries)
{
    std::string bytes("\x02\0\0\0", 4);
    for (const aclentry& e : entries)
        bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    return bytes;
}

std::string attribute(const std::string& path, const char* name)
{
    char value[4096];
    ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

bool grants(const std::string& acl, std::uint32_t user)
{
    for (std::size_t at = 4; at + sizeof(aclentry) <= acl.size(); at += sizeof(aclentry)) {
        aclentry e;
        std::memcpy(&e, acl.data() + at, sizeof e);
        if (e.tag == userentry && e.id == user && e.perm != 0)
            return true;
    }
    return false;
}

constexpr std::uint32_t nobody = 65534;

// A directory whose default access list lets nobody read and write new
// files; a PNG whose own list and mode shut nobody out, with an extended
// attribute of its own.  The new PNG that replaces it keeps the old list
// and attribute, not the directory's default, whichever way it is written;
// a PNG at a new name gets the default, as any new file does.
TEST_P(treechange, areplacedpngkeepsitsaccesslistandattributes)
{
    tempdir root;
    root.write("d/x.bmp", pbmprecord(small));
    root.write("d/y.bmp", pbmprecord(other));
    root.write("d/x.png", "a private PNG of an earlier run");
    const std::string dir = root.str() + "/d", old = dir + "/x.png";
    ASSERT_EQ(chmod(old.c_str(), 0600), 0);
    const std::string fordir = aclbytes({{ownerentry, 7, noid},
                                         {userentry, 6, nobody},
                                         {groupentry, 5, noid},
                                         {maskentry, 7, noid},
                                         {otherentry, 5, noid}});
    const std::string forold = aclbytes(
        {{ownerentry, 6, noid}, {userentry, 4, 4321}, {groupentry, 0, noid}, {maskentry, 4, noid}, {otherentry, 0, noid}});
    if (setxattr(dir.c_str(), "system.posix_acl_default", fordir.data(), fordir.size(), 0) != 0 ||
        setxattr(old.c_str(), "system.posix_acl_access", forold.data(), forold.size(), 0) != 0 ||
        setxattr(old.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "this file system keeps no access lists or user attributes: " << std::strerror(errno);
    const std::string oldacl = attribute(old, "system.posix_acl_access");
    struct stat before;
    ASSERT_EQ(stat(old.c_str(), &before), 0);

    toolrun run = runseam(pictseam, seam(written(), {}), {"d", "lushday"}, root.str());
    EXPECT_EQ(run.out.find("unable"), std::string::npos) << run.out;
    expectpicture(old, small, "lushday", 0);
    EXPECT_EQ(attribute(old, "system.posix_acl_access"), oldacl) << "the old PNG's access list";
    EXPECT_EQ(attribute(old, "user.origin"), "camera");
    EXPECT_FALSE(grants(attribute(old, "system.posix_acl_access"), nobody));
    struct stat after;
    ASSERT_EQ(stat(old.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_TRUE(grants(attribute(dir + "/y.png", "system.posix_acl_access"), nobody))
        << "a new PNG takes the directory's default list";
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

// A replaced PNG keeps every extended attribute of the old file even when
// their names fill the kernel's list to its limit, 65,536 bytes: 4,096
// names of 15 characters, each with its end.  ext4 keeps the attributes of
// a file in one block, too few for that; the test then goes to a tmpfs
// (/dev/shm), and skips where none holds them.
TEST_P(treechange, areplacedpngkeepsattributenamesthatfillthelist)
{
    constexpr int count = 4096;
    auto attributename = [](int i) {
        char text[24];  // room for any int, so the compiler sees no truncation
        std::snprintf(text, sizeof text, "user.n%09d", i);
        return std::string(text);
    };
    std::unique_ptr<tempdir> root;
    std::string why;
    for (tempdir::place where : {tempdir::place::disk, tempdir::place::memory}) {
        auto candidate = std::make_unique<tempdir>(where);
        candidate->write("d/x.bmp", pbmprecord(small));
        candidate->write("d/x.png", "a PNG of an earlier run");
        const std::string old = candidate->str() + "/d/x.png";
        int made = 0;
        for (; made < count; ++made) {
            const std::string name = attributename(made);
            if (setxattr(old.c_str(), name.c_str(), name.data() + 5, 10, 0) != 0)
                break;
        }
        if (made == count) {
            root = std::move(candidate);
            break;
        }
        why += candidate->str() + ": " + std::strerror(errno) + " at attribute " + std::to_string(made) + "; ";
    }
    if (!root)
        GTEST_SKIP() << "no file system here holds 65,536 bytes of attribute names: " << why;
    const std::string png = root->str() + "/d/x.png";
    ASSERT_EQ(listxattr(png.c_str(), nullptr, 0), 65536);

    toolrun run = runseam(pictseam, seam(written(), {}), {"d", "lushday"}, root->str());
    EXPECT_EQ(run.out.find("unable"), std::string::npos) << run.out;
    expectpicture(png, small, "lushday", 0);
    EXPECT_EQ(listxattr(png.c_str(), nullptr, 0), 65536);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = attributename(i);
        kept += attribute(png, name.c_str()) == name.substr(5);
    }
    EXPECT_EQ(kept, count) << "attributes kept with their values";
}

// An append-only directory lets names be made but never removed: a PNG
// that would need a temporary name there (to replace a file, or on a file
// system without unnamed files) is refused before anything is linked, and
// nothing is left behind.
TEST_P(treechange, anappendonlydirectorygetsnotemporaryname)
{
    tempdir root;
    root.write("d/x.bmp", pbmprecord(small));
    root.write("d/y.bmp", pbmprecord(other));
    root.write("d/x.png", "a PNG of an earlier run");
    const std::string dir = root.str() + "/d";
    struct appendonly {
        int fd;
        bool set = false;
        explicit appendonly(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY))
        {
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_APPEND_FL;
                set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
        }
        ~appendonly()
        {
            int flags = 0;
            if (set && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_APPEND_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        }
    } flag(dir);
    if (!flag.set)
        GTEST_SKIP() << "no append-only directories here (needs ext4 or alike and the right to set the flag)";

    toolrun run = runseam(pictseam, seam(written(), {}), {"d", "lushday"}, root.str());
    EXPECT_NE(run.out.find("unable to open d\\x.png (w+b)!\n"), std::string::npos) << run.out;
    EXPECT_EQ(readbytes(root.path() / "d/x.png"), "a PNG of an earlier run");
    if (written() == way::named) {
        EXPECT_NE(run.out.find("unable to open d\\y.png (w+b)!\n"), std::string::npos) << run.out;
    } else {
        expectpicture(dir + "/y.png", other, "lushday", BMA_TRANSPARENT);
    }
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

// Where there are no unnamed files, a file that is to replace a private
// PNG is readable by its owner alone while it is written.
TEST(privatepng, itsreplacementisprivatewhileitiswritten)
{
    if (toolrunner())
        GTEST_SKIP() << "modes as POSIX has them";
    tempdir root;
    root.write("d/x.bmp", pbmprecord(small));
    root.write("d/x.png", "a private PNG of an earlier run");
    ASSERT_EQ(chmod((root.str() + "/d/x.png").c_str(), 0600), 0);
    toolrun run = runseam(pictseam,
                          {"CONV_SEAM_NAMEDTEMP=1", "CONV_SEAM_AT=name", "CONV_SEAM_RUN=stat -c %a d/.conv*.tmp > mode"},
                          {"d", "lushday"}, root.str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readbytes(root.path() / "mode"), "600\n") << "the mode of the temporary file while it was written";
    expectpicture(root.str() + "/d/x.png", small, "lushday", 0);
}

// A file with narrower permissions than a new file's takes a name that was
// free while a named temporary file was written for it: the temporary file
// may have been opened by anyone meanwhile, so it does not replace that
// file.  An unnamed file could be opened by no one and replaces it.
TEST(privatepng, onethatappearedmeanwhileisnotreplacedbyawiderfile)
{
    if (toolrunner())
        GTEST_SKIP() << "modes as POSIX has them";
    for (way w : {way::unnamed, way::named}) {
        SCOPED_TRACE(wayname(w));
        tempdir root;
        root.write("d/x.bmp", pbmprecord(small));
        toolrun run = runseam(
            pictseam,
            seam(w, {"CONV_SEAM_AT=name", "CONV_SEAM_RUN=(umask 077 && echo 'a private file' > d/x.png)"}),
            {"d", "lushday"}, root.str());
        EXPECT_EQ(run.status, 0);
        if (w == way::named) {
            EXPECT_NE(run.out.find("unable to open d\\x.png (w+b)!\n"), std::string::npos) << run.out;
            EXPECT_EQ(readbytes(root.path() / "d/x.png"), "a private file\n");
        } else {
            expectpicture(root.str() + "/d/x.png", small, "lushday", 0);
        }
        struct stat st;
        ASSERT_EQ(stat((root.str() + "/d/x.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(leftovers(root), std::vector<std::string>{});
    }
}

// An input that is a link to a regular file whose reads wait (the kernel's
// message queue) fails to load at once, with the two lines of a file that
// cannot be opened, instead of making the run wait.
TEST(blockinginput, failstoloadwithoutwaiting)
{
    if (toolrunner())
        GTEST_SKIP() << "/proc as Linux has it";
    // The messages not read yet are taken first, so that the tool's first
    // read would wait (dmesg still shows them): harmless unless a logging
    // daemon reads them from there.
    std::error_code ignored;
    for (const auto& process : fs::directory_iterator("/proc", ignored)) {
        std::error_code unreadable;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable))
            if (fs::read_symlink(fd.path(), unreadable) == "/proc/kmsg")
                GTEST_SKIP() << "process " << process.path().filename() << " reads /proc/kmsg";
    }
    int kmsg = open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
    if (kmsg < 0)
        GTEST_SKIP() << "/proc/kmsg cannot be opened here: " << std::strerror(errno);
    char messages[8192];
    while (read(kmsg, messages, sizeof messages) > 0) {
    }
    close(kmsg);
    tempdir root;
    root.write("d/a.bmp", pbmprecord(small));
    fs::create_symlink("/proc/kmsg", root.path() / "d/k.bmp");
    toolrun run = runtool("/usr/bin/timeout", {"20", pictconvpath, "d", "lushday"}, root.str());
    EXPECT_EQ(run.status, 0) << "124: the tool waited for the kernel's messages";
    EXPECT_NE(run.out.find("unable to open d\\k.bmp (rb)!\nunable to load d\\k.bmp!\n"), std::string::npos)
        << run.out;
    expectpicture(root.str() + "/d/a.png", small, "lushday", 0);
    EXPECT_FALSE(fs::exists(root.path() / "d/k.png"));
}

// Under a low descriptor limit the levels near the top of a deep tree let
// go of their descriptors and are opened again when the walk comes back to
// them, but only if each is still the directory it was: one swapped for
// another directory meanwhile is not walked on.
TEST(suspendedlevel, replacedmeanwhileisnotwalkedon)
{
    if (toolrunner())
        GTEST_SKIP() << "the tree is guarded on POSIX only";
    tempdir root;
    std::string dir = "t";
    for (int depth = 0; depth < 40; ++depth) {
        root.write(dir + "/a.bmp", pbmprecord(small));
        dir += "/d";
    }
    for (int i = 0; i < 60; ++i)
        root.write("t/d/z" + std::to_string(i) + ".bmp", pbmprecord(small));
    // The files listed after the subdirectory are those the walk comes back
    // for; the listing's order is the file system's.
    std::vector<std::string> after;
    bool seen = false;
    for (const auto& entry : fs::directory_iterator(root.path() / "t/d")) {
        std::string name = entry.path().filename().string();
        if (name == "d")
            seen = true;
        else if (seen && name[0] == 'z')
            after.push_back(name.substr(0, name.size() - 4));
    }
    if (after.empty())
        GTEST_SKIP() << "this file system lists the subdirectory after every file";
    const std::string swap = "mv t/d t/d.real && mkdir t/d && cp t/d.real/z*.bmp t/d/";
    toolrun run = runtool("/bin/sh",
                          {"-c", "ulimit -n 16 && exec env CONV_SEAM_AT=enter:30 \"CONV_SEAM_RUN=$1\" \"$0\" t Shell n r",
                           pictseam, swap},
                          root.str());
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(fs::exists(root.path() / "t/d.real")) << "the walk never went 30 levels deep:\n" << run.out;
    for (const std::string& name : after)
        EXPECT_FALSE(fs::exists(root.path() / "t/d.real" / (name + ".png"))) << name << ": converted after the swap";
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(fs::exists(root.path() / ("t/d/z" + std::to_string(i) + ".png")))
            << "a PNG written in the directory put in the level's place";
    expectpicture(root.str() + "/t/d.real/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/a.png",
                  small, "Shell", 0);
}

INSTANTIATE_TEST_SUITE_P(ways, treechange, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<way>& info) { return wayname(info.param); });

}  // namespace
