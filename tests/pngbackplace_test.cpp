// How pngback puts a new asset file in place: only while the name holds the
// very file it read, with the backups cp makes, and with nothing left behind
// or lost whatever stops it.  Races are played out at the seam build's named
// points, failures by the fault build, and kill -9 at each point.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assetwriter.h"
#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;
namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using runresult = toolresult;

runresult run(const std::string& program, const std::vector<std::string>& args, const tempdir& root)
{
    return runwitherrors(program, args, root.str());
}

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 5 + y * 11 + 1); }
std::uint8_t repainted(std::uint32_t x, std::uint32_t y)
{
    return (x + y) % 3 == 0 ? static_cast<std::uint8_t>(ramp(x, y) + 40) : ramp(x, y);
}

// art/a.bmp as it stands, beside the PNG the converters make of an edited
// version of it: pngback turns the one into the other.
struct placedtree {
    tempdir root;
    std::string old = pbmprecord(makebitmap(5, 3, ramp));
    std::string edited = pbmprecord(makebitmap(5, 3, repainted));
    fs::path asset() const { return root.path() / "art/a.bmp"; }
    std::string at(const std::string& name) const { return readbytes(root.path() / "art" / name); }

    placedtree()
    {
        root.write("art/a.bmp", edited);
        EXPECT_EQ(runtool(pictconvpath, {"art", "Shell", "n"}, root.str()).status, 0);
        root.write("art/a.bmp", old);
    }

    // The names in art/ besides the asset file and its PNG.
    std::set<std::string> others() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.path() / "art")) {
            const std::string name = entry.path().filename().string();
            if (name != "a.bmp" && name != "a.png")
                names.insert(name);
        }
        return names;
    }
};

// Whether text at i starts with digits, which it steps over.
bool digits(const std::string& text, std::size_t& i)
{
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i > start;
}

// A temporary file's name: ".conv<pid>-<n>.tmp".
bool istemp(const std::string& name)
{
    std::size_t i = 5;
    return name.starts_with(".conv") && digits(name, i) && i < name.size() && name[i++] == '-' &&
           digits(name, i) && name.substr(i) == ".tmp";
}

// A write to the file between the look that opens it and the end of the
// read: the bytes held may not be the file's, so it is refused and the write
// kept.
TEST(pngbackplace, awriteduringthereadrefusesthefile)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    placedtree t;
    environment at("CONV_SEAM_AT", "read");
    environment change("CONV_SEAM_RUN", "printf more >> art/a.bmp");
    runresult r = run(PNGBACK_SEAM_PATH, {"art"}, t.root);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "art/a.bmp: cannot be read (a read error, or it changed while it was read)")) << r.err;
    EXPECT_EQ(t.at("a.bmp"), t.old + "more");
    EXPECT_TRUE(t.others().empty());
}

// A newer file saved at the name in the last moment before the placing: it
// stays, with its line, and no backup or temporary name is made of either.
// Where names are exchanged that holds whatever the backup; where they are
// not, the backup's second name of the old file is what finds it out.
TEST(pngbackplace, anewerfileatthenameiskept)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    const struct {
        const char* label;
        bool exchange;
        std::vector<std::string> args;
        const char* point = "replace";
    } cases[] = {
        {"exchanged", true, {"art"}},
        {"exchanged, with a backup", true, {"--backup=simple", "art"}},
        {"exchanged, numbered backup", true, {"--backup=numbered", "art"}},
        {"renamed", false, {"art"}},
        {"renamed, with a backup", false, {"--backup=simple", "art"}},
        {"renamed, with a backup, once its second name is made", false, {"--backup=simple", "art"}, "replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        placedtree t;
        t.root.write("art/a.bmp~", "an earlier backup");
        environment at("CONV_SEAM_AT", c.point);
        environment change("CONV_SEAM_RUN", "printf newer > art/n && mv art/n art/a.bmp");
        std::optional<environment> noexchange;
        if (!c.exchange)
            noexchange.emplace("CONV_SEAM_NOEXCHANGE", "1");
        runresult r = run(PNGBACK_SEAM_PATH, c.args, t.root);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "art/a.bmp: not replaced: the file changed or went meanwhile (what stands at its "
                                    "name now is kept)"))
            << r.err;
        EXPECT_EQ(t.at("a.bmp"), "newer");
        EXPECT_EQ(t.at("a.bmp~"), "an earlier backup");
        EXPECT_EQ(t.others(), std::set<std::string>{"a.bmp~"});
    }
}

// A backup name that is another name of the file already (after ln, or
// after a run cut off at the wrong moment): the new file takes the name and
// the backup name holds the old file, with no temporary name left.
TEST(pngbackplace, abackupthatisahardlinkofthefile)
{
    if (toolrunner())
        GTEST_SKIP() << "hard links are made by the Linux build's tests";
    for (bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchanged" : "renamed");
        placedtree t;
        ASSERT_EQ(link(t.asset().c_str(), (t.asset().string() + "~").c_str()), 0);
        std::optional<environment> noexchange;
        if (!exchange)
            noexchange.emplace("CONV_SEAM_NOEXCHANGE", "1");
        runresult r = run(PNGBACK_SEAM_PATH, {"--backup=simple", "art"}, t.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(t.at("a.bmp"), t.edited);
        EXPECT_EQ(t.at("a.bmp~"), t.old);
        EXPECT_EQ(t.others(), std::set<std::string>{"a.bmp~"});
    }
}

// A write in place that keeps the size and sets the modification time
// back, between the read and the last look at the name: the change time
// shows it, and the file is kept as written, with or without a backup.
TEST(pngbackplace, awriteinplacewithitstimesetbackiskept)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    const struct {
        const char* point;
        bool exchange;
        const char* backup;
    } cases[] = {
        {"name", true, "--backup=none"},
        {"replace", true, "--backup=none"},
        {"replace", true, "--backup=simple"},
        {"replace", false, "--backup=simple"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.exchange ? ", exchanged, " : ", renamed, ") + c.backup);
        placedtree t;
        environment at("CONV_SEAM_AT", c.point);
        environment change("CONV_SEAM_RUN", "touch -r art/a.bmp art/when && printf W | dd of=art/a.bmp conv=notrunc "
                                            "status=none && touch -r art/when art/a.bmp && rm art/when");
        std::optional<environment> noexchange;
        if (!c.exchange)
            noexchange.emplace("CONV_SEAM_NOEXCHANGE", "1");
        runresult r = run(PNGBACK_SEAM_PATH, {c.backup, "art"}, t.root);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "art/a.bmp: not replaced: the file changed or went meanwhile")) << r.err;
        std::string written = t.old;
        written[0] = 'W';
        EXPECT_EQ(t.at("a.bmp"), written);
        EXPECT_TRUE(t.others().empty());
    }
}

// A signal that can be caught, arriving right after the new file took the
// name: it waits until the old file has its backup's name, and the run
// ends with the new file in place and the old one as its backup.
TEST(pngbackplace, asignalafterthereplacewaitsforthebackup)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    for (const bool exchange : {true, false})
        for (const char* signal : {"2", "15", "1"}) {
            SCOPED_TRACE(std::string("signal ") + signal + (exchange ? ", exchanged" : ", renamed"));
            placedtree t;
            environment at("CONV_SEAM_AT", "replaced");
            environment send("CONV_SEAM_SIGNAL", signal);
            std::optional<environment> noexchange;
            if (!exchange)
                noexchange.emplace("CONV_SEAM_NOEXCHANGE", "1");
            runresult r = run(PNGBACK_SEAM_PATH, {"--backup=simple", "art"}, t.root);
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(t.at("a.bmp"), t.edited);
            EXPECT_EQ(t.at("a.bmp~"), t.old);
            EXPECT_EQ(t.others(), std::set<std::string>{"a.bmp~"});
        }
}

// The output folder swapped for a link to the current folder after it was
// judged (at the read of the first file): the files still go into the
// folder judged, and art/a.bmp is not written over.
TEST(pngbackplace, anoutputfolderswappedafteritsjudgement)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    for (const char* option : {"-o", "--changes"}) {
        SCOPED_TRACE(option);
        placedtree t;
        fs::create_directories(t.root.path() / "out");
        environment at("CONV_SEAM_AT", "read");
        environment change("CONV_SEAM_RUN", "mv out judged && ln -s . out");
        runresult r = run(PNGBACK_SEAM_PATH, {option, "out", "art"}, t.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(t.at("a.png"), readbytes(t.root.path() / "art/a.png"));
        if (std::string(option) == "-o") {
            EXPECT_EQ(t.at("a.bmp"), t.old);
            EXPECT_EQ(readbytes(t.root.path() / "judged/art/a.bmp"), t.edited);
        } else {
            EXPECT_EQ(t.at("a.bmp"), t.edited);
            EXPECT_TRUE(fs::exists(t.root.path() / "judged/art/a.png"));
        }
        EXPECT_TRUE(t.others().empty());
    }
}

// An asset name that is a link is read through only where the link's owner
// may read what it leads to: another user's link to a file of root's, 0600
// in a 0700 folder, is not followed, in place, into -o or into --changes.
// Outputs are never more readable than their source: a private asset
// gives private outputs.
TEST(pngbackplace, linksandprivateassetsexposenothing)
{
    if (toolrunner())
        GTEST_SKIP() << "owners and modes as POSIX has them";
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's tree is made by root only";
    const uid_t other = 12345;
    const std::vector<std::vector<std::string>> runs = {{"art"}, {"-o", "out", "art"}, {"-n", "--changes", "chg", "art"}};
    for (const bool foreign : {true, false})
        for (const std::vector<std::string>& args : runs) {
            SCOPED_TRACE(std::string(foreign ? "another user's link: " : "root's link: ") + args[0]);
            placedtree t;
            const fs::path hidden = t.root.path() / "private";
            fs::create_directories(hidden);
            fs::rename(t.asset(), hidden / "a.bmp");
            fs::permissions(hidden, fs::perms(0700));
            fs::permissions(hidden / "a.bmp", fs::perms(0600));
            fs::create_symlink("../private/a.bmp", t.asset());
            ASSERT_EQ(chown((t.root.path() / "art").c_str(), other, other), 0);
            if (foreign) {
                ASSERT_EQ(lchown(t.asset().c_str(), other, other), 0);
            }
            runresult r = run(pngbackpath, args, t.root);
            EXPECT_EQ(readbytes(hidden / "a.bmp"), t.old);
            if (foreign) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(contains(r.err, "pngback: art/a.bmp: a link to a file of another owner: not followed\n"))
                    << r.err;
                EXPECT_FALSE(fs::exists(t.root.path() / "out/art/a.bmp"));
                EXPECT_FALSE(fs::exists(t.root.path() / "chg/art/a.png"));
                continue;
            }
            // Root's own link: in place the link itself is refused, as any
            // link at a name written; elsewhere the copies are private.
            EXPECT_EQ(r.status, args[0] == "art" ? 1 : 0) << r.err;
            for (const char* made : {"out/art/a.bmp", "chg/art/a.png"}) {
                struct stat st;
                if (lstat((t.root.path() / made).c_str(), &st) == 0) {
                    EXPECT_EQ(st.st_mode & 0777, 0600u) << made;
                    EXPECT_EQ(st.st_uid, 0u) << made;
                }
            }
        }
}

// A private asset file of one's own gives private copies: -o's file and
// the picture of --changes are no more readable than it.
TEST(pngbackplace, aprivateassetgivesprivatecopies)
{
    if (toolrunner())
        GTEST_SKIP() << "modes as POSIX has them";
    placedtree t;
    fs::permissions(t.asset(), fs::perms(0600));
    runresult r = run(pngbackpath, {"-o", "out", "--changes", "chg", "art"}, t.root);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* made : {"out/art/a.bmp", "chg/art/a.png"}) {
        struct stat st;
        ASSERT_EQ(stat((t.root.path() / made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << made;
    }
}

// Bind mounts, which ".." does not leave the way it entered: a folder below
// the output folder that is a folder of the tree, and an output folder that
// is a folder inside a PATH, are found by what they are.
TEST(pngbackplace, bindmountsarejudgedbyidentity)
{
    if (toolrunner())
        GTEST_SKIP() << "mounts as Linux has them";
    if (geteuid() != 0)
        GTEST_SKIP() << "bind mounts are made by root only";
    const struct {
        const char* label;
        const char* mounted;  // the folder of the tree mounted
        const char* at;       // where
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {"below the output folder", "art", "out/art", {"-o", "out", "art"},
         "pngback: the output folder 'out' would take 'art' back over itself\n"},
        {"the folder of --changes", "art/sub", "chg", {"-n", "--changes", "chg", "art"},
         "pngback: the folder of --changes 'chg' is the PATH 'art' or lies inside it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        placedtree t;
        fs::create_directories(t.root.path() / "art/sub");
        fs::create_directories(t.root.path() / c.at);
        const std::string at = (t.root.path() / c.at).string();
        if (std::system(("mount --bind '" + (t.root.path() / c.mounted).string() + "' '" + at + "' 2>/dev/null").c_str()) !=
            0)
            GTEST_SKIP() << "no bind mounts here (mount --bind failed)";
        struct unmount {
            std::string at;
            ~unmount() { EXPECT_EQ(std::system(("umount '" + at + "'").c_str()), 0); }
        } held{at};
        runresult r = run(pngbackpath, c.args, t.root);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(t.at("a.bmp"), t.old);
        EXPECT_TRUE(t.others().empty() || t.others() == std::set<std::string>{"sub"});
    }
}

// A folder whose names cannot be removed (append-only): nothing is linked
// there, the file stays, and so does the folder's listing.
TEST(pngbackplace, anappendonlyfolderisleftasitwas)
{
    if (toolrunner())
        GTEST_SKIP() << "chattr is a Linux matter";
    placedtree t;
    const std::string folder = (t.root.path() / "art").string();
    if (std::system(("chattr +a '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no append-only folders here (chattr +a needs root and a file system that keeps the flag)";
    runresult r = run(pngbackpath, {"--backup", "art"}, t.root);
    const std::set<std::string> others = t.others();
    const std::string now = t.at("a.bmp");
    EXPECT_EQ(std::system(("chattr -a '" + folder + "'").c_str()), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(now, t.old);
    EXPECT_TRUE(others.empty());
}

// Calls that fail once the backup is under way: the replace itself, the
// backup's name, putting the old file back.  The name holds the old file,
// with the earlier backup as it was, or the new one with the old file as
// its backup; no temporary name is left.
TEST(pngbackplace, afailedreplacekeepstheearlierbackup)
{
#ifndef PNGBACK_FAULT_PATH
    GTEST_SKIP() << "no fault build here";
#else
    if (toolrunner())
        GTEST_SKIP() << "the fault build is a Linux program";
    const struct {
        const char* label;
        const char* only;  // the calls counted
        const char* fail;  // which of them fail
        bool exchange;
        bool replaced;
    } cases[] = {
        {"the exchange fails", "renameat2", "1", true, false},
        {"the backup's rename fails: exchanged back", "renameat", "1", true, false},
        {"no exchange: the rename fails", "renameat", "1", false, false},
        {"no exchange: the backup's rename fails: renamed back", "renameat", "2", false, false},
        {"no exchange: the backup's rename and the way back fail, the second try holds", "renameat", "2,3", false,
         true},
        {"no exchange: the second try fails too: renamed back", "renameat", "2,3,4", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        placedtree t;
        t.root.write("art/a.bmp~", "an earlier backup");
        environment only("FAULT_ONLY", c.only);
        environment fail("FAULT_FAIL_AT", c.fail);
        std::optional<environment> deny;
        if (!c.exchange)
            deny.emplace("FAULT_DENY", "renameat2:EINVAL");
        runresult r = run(PNGBACK_FAULT_PATH, {"--backup=simple", "art"}, t.root);
        EXPECT_EQ(r.status, c.replaced ? 0 : 1) << r.err;
        EXPECT_EQ(t.at("a.bmp"), c.replaced ? t.edited : t.old);
        EXPECT_EQ(t.at("a.bmp~"), c.replaced ? t.old : "an earlier backup");
        EXPECT_EQ(t.others(), std::set<std::string>{"a.bmp~"});
    }
#endif
}

// kill -9 at each named point of a run with a backup: the file is the old
// one or the new one, the earlier backup is as it was or holds the old
// file, and the only names left are the temporary ones the manual names,
// each holding the new file or the old one.
TEST(pngbackplace, killedateachpoint)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    const struct {
        const char* point;
        bool exchange;
        std::size_t left;  // temporary names left
        bool replaced;     // the name holds the new file
    } cases[] = {
        {"read", true, 0, false},     {"created", true, 0, false},  {"name", true, 0, false},
        {"replace", true, 1, false},  {"replaced", true, 1, true},  {"replace", false, 1, false},
        {"replaced", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.exchange ? ", exchanged" : ", renamed"));
        placedtree t;
        t.root.write("art/a.bmp~", "an earlier backup");
        environment at("CONV_SEAM_AT", c.point);
        environment kill("CONV_SEAM_SIGNAL", "9");
        std::optional<environment> noexchange;
        if (!c.exchange)
            noexchange.emplace("CONV_SEAM_NOEXCHANGE", "1");
        runresult r = run(PNGBACK_SEAM_PATH, {"--backup=simple", "art"}, t.root);
        EXPECT_EQ(r.status, -1);  // killed by a signal
        EXPECT_EQ(t.at("a.bmp"), c.replaced ? t.edited : t.old);
        EXPECT_EQ(t.at("a.bmp~"), "an earlier backup");
        std::set<std::string> held;
        for (const std::string& name : t.others()) {
            if (name == "a.bmp~")
                continue;
            EXPECT_TRUE(istemp(name)) << name;
            held.insert(t.at(name) == t.old ? "old" : t.at(name) == t.edited ? "new" : "other");
        }
        EXPECT_EQ(t.others().size(), c.left + 1);
        EXPECT_EQ(held.count("other"), 0u);
        if (c.replaced) {
            EXPECT_EQ(held, std::set<std::string>{"old"});
        }
    }
}

// Where the file system has no unnamed files, kill -9 just after the
// temporary file is made leaves it empty beside the file; the next run over
// the folder names it (and puts the file back), and leaves it where it is.
TEST(pngbackplace, atemporaryleftbehindisnamed)
{
    if (toolrunner())
        GTEST_SKIP() << "the seam build is a Linux program";
    placedtree t;
    {
        environment at("CONV_SEAM_AT", "created");
        environment kill("CONV_SEAM_SIGNAL", "9");
        environment named("CONV_SEAM_NAMEDTEMP", "1");
        EXPECT_EQ(run(PNGBACK_SEAM_PATH, {"art"}, t.root).status, -1);
    }
    const std::set<std::string> left = t.others();
    ASSERT_EQ(left.size(), 1u);
    const std::string temp = *left.begin();
    EXPECT_TRUE(istemp(temp)) << temp;
    EXPECT_EQ(t.at(temp), "");
    EXPECT_EQ(t.at("a.bmp"), t.old);
    runresult r = run(pngbackpath, {"art"}, t.root);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pngback: art/" + temp +
                         ": a temporary file of a run cut off (empty, partial or whole) or still at work here: remove "
                         "it once no run is at work here\n");
    EXPECT_EQ(t.at("a.bmp"), t.edited);
    EXPECT_EQ(t.others(), left);
}

// The backup's name as cp chooses it, from --backup=CONTROL or, without a
// value, VERSION_CONTROL; the backups there before stay as they were.  The
// same whether the folder or the file is given.
TEST(pngbackplace, backupcontrols)
{
    const struct {
        std::vector<std::string> args;
        const char* versioncontrol;
        std::vector<std::string> before;  // backups there already
        const char* made;                 // the name that holds the old file, "" for none
    } cases[] = {
        {{"--backup"}, "", {}, "a.bmp~"},
        {{"--backup"}, "", {"a.bmp.~1~"}, "a.bmp.~2~"},
        {{"--backup=existing"}, "", {"a.bmp~"}, "a.bmp~"},
        {{"--backup=nil"}, "", {"a.bmp.~2~"}, "a.bmp.~3~"},
        {{"--backup=numbered"}, "", {}, "a.bmp.~1~"},
        {{"--backup=numbered"}, "", {"a.bmp.~1~", "a.bmp.~9~", "a.bmp~", "a.bmp.~x~", "b.bmp.~12~"}, "a.bmp.~10~"},
        // Past what a machine word holds the numbers count on in decimal.
        {{"--backup=numbered"}, "", {"a.bmp.~18446744073709551615~"}, "a.bmp.~18446744073709551616~"},
        {{"--backup"}, "", {"a.bmp.~99999999999999999999999~", "a.bmp.~100000000000000000000~"},
         "a.bmp.~100000000000000000000000~"},
        {{"--backup=t"}, "", {"a.bmp~"}, "a.bmp.~1~"},
        {{"--backup=num"}, "", {}, "a.bmp.~1~"},
        {{"--backup=simple"}, "", {"a.bmp.~4~"}, "a.bmp~"},
        {{"--backup=never"}, "", {"a.bmp~"}, "a.bmp~"},
        {{"--backup"}, "numbered", {}, "a.bmp.~1~"},
        {{"--backup=simple"}, "numbered", {}, "a.bmp~"},
        {{"--backup=none"}, "", {"a.bmp~"}, ""},
        {{"--backup=off"}, "", {}, ""},
        {{"--backup", "--backup=none"}, "", {}, ""},
    };
    for (const auto& c : cases)
        for (const char* given : {"art", "art/a.bmp"}) {
            SCOPED_TRACE(c.args.back() + " VERSION_CONTROL=" + c.versioncontrol + ", given " + given);
            placedtree t;
            std::set<std::string> names;
            for (const std::string& name : c.before) {
                t.root.write("art/" + name, "before: " + name);
                names.insert(name);
            }
            std::optional<environment> control;
            if (*c.versioncontrol)
                control.emplace("VERSION_CONTROL", c.versioncontrol);
            std::vector<std::string> args = c.args;
            args.push_back(given);
            runresult r = run(pngbackpath, args, t.root);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(t.at("a.bmp"), t.edited);
            if (*c.made) {
                names.insert(c.made);
                EXPECT_EQ(t.at(c.made), t.old);
            }
            EXPECT_EQ(t.others(), names);
            for (const std::string& name : c.before) {
                if (name != c.made) {
                    EXPECT_EQ(t.at(name), "before: " + name);
                }
            }
        }
}

TEST(pngbackplace, abadbackupcontrolisausageerror)
{
    const struct {
        std::vector<std::string> args;
        const char* versioncontrol;
        std::string err;
    } cases[] = {
        {{"--backup=sometimes"}, "", "pngback: invalid backup type 'sometimes' (none, simple, numbered or existing)"},
        {{"--backup="}, "", "pngback: invalid backup type '' (none"},
        {{"--backup=n"}, "", "pngback: invalid backup type 'n' (none"},
        {{"--backup"}, "always", "pngback: invalid backup type 'always' in VERSION_CONTROL (none"},
    };
    for (const auto& c : cases) {
        placedtree t;
        std::optional<environment> control;
        if (*c.versioncontrol)
            control.emplace("VERSION_CONTROL", c.versioncontrol);
        std::vector<std::string> args = c.args;
        args.push_back("art");
        runresult r = run(pngbackpath, args, t.root);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(t.at("a.bmp"), t.old);
    }
}

// SIMPLE_BACKUP_SUFFIX names the simple backup, unless it would lead into
// another folder.
TEST(pngbackplace, simplebackupsuffix)
{
    for (const auto& [suffix, made] : std::vector<std::pair<std::string, std::string>>{{".orig", "a.bmp.orig"},
                                                                                       {"/x", "a.bmp~"}}) {
        placedtree t;
        environment variable("SIMPLE_BACKUP_SUFFIX", suffix);
        runresult r = run(pngbackpath, {"--backup=simple", "art"}, t.root);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(t.at(made), t.old);
        EXPECT_EQ(t.others(), std::set<std::string>{made});
    }
}

// An asset file over the limit is refused from its size: a sparse 4 GiB
// file is not read at all.
TEST(pngbackplace, anassetfileoverthelimitisrefusedunread)
{
#ifndef PNGBACK_FAULT_PATH
    GTEST_SKIP() << "no fault build here";
#else
    if (toolrunner())
        GTEST_SKIP() << "the fault build is a Linux program";
    placedtree t;
    ASSERT_EQ(truncate(t.asset().c_str(), off_t{4} << 30), 0);
    const std::string report = t.root.str() + "/../" + t.root.path().filename().string() + ".report";
    runresult r;
    {
        environment only("FAULT_ONLY", "fread");
        environment count("FAULT_COUNT_FILE", report);
        r = run(PNGBACK_FAULT_PATH, {"art/a.bmp"}, t.root);
    }
    const std::string calls = readbytes(report);
    fs::remove(report);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngback: art/a.bmp: too large to be read whole (more than 1 GiB)\n");
    EXPECT_EQ(calls, "calls 0\n");
#endif
}

}  // namespace
