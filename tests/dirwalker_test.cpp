#include "dirwalker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tempdir.h"

namespace {

using visit = std::pair<std::string, std::string>;  // dir, name

// The files the walk yields, in its order.
std::vector<visit> walkinorder(const std::string& start, bool recurse, const char* pattern)
{
    std::vector<visit> visits;
    dirwalker walker(start.c_str(), pattern, recurse);
    for (dirwalker::step step; (step = walker.next()) != dirwalker::step::end;)
        if (step == dirwalker::step::file)
            visits.emplace_back(walker.dir(), walker.name());
    return visits;
}

std::vector<visit> walk(const std::string& start, bool recurse, const char* pattern = "*.pft")
{
    std::vector<visit> visits = walkinorder(start, recurse, pattern);
    std::sort(visits.begin(), visits.end());
    return visits;
}

class dirwalkertest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.write("a.pft", "");
        tree.write(".b.pft", "");
        tree.write("c.txt", "");
        tree.write("s/c.pft", "");
        tree.write("s/deeper/d.PFT", "");
        tree.write("x.pft/inside.pft", "");
        tree.write(".hidden/e.pft", "");
    }
    tempdir tree;
};

TEST_F(dirwalkertest, withoutrecursionvisitsonlymatchingfilesofthestart)
{
    std::string d = tree.str();
    EXPECT_EQ(walk(d, false), (std::vector<visit>{{d, "a.pft"}}));
}

TEST_F(dirwalkertest, recursionhandsbackslashcomposeddirectories)
{
    std::string d = tree.str();
    EXPECT_EQ(walk(d, true), (std::vector<visit>{
                                 {d, "a.pft"},
                                 {d + "\\s", "c.pft"},
                                 {d + "\\s\\deeper", "d.PFT"},
                                 {d + "\\x.pft", "inside.pft"},
                             }));
}

TEST_F(dirwalkertest, subtreeisfinishedbeforethenextentry)
{
    const std::vector<visit> visits = walkinorder(tree.str(), true, "*");
    // Everything below s comes in one unbroken run.
    auto ins = [&](const visit& v) { return v.first.rfind(tree.str() + "\\s", 0) == 0; };
    auto first = std::find_if(visits.begin(), visits.end(), ins);
    auto last = std::find_if(visits.rbegin(), visits.rend(), ins).base();
    ASSERT_NE(first, visits.end());
    EXPECT_TRUE(std::all_of(first, last, ins));
    EXPECT_EQ(last - first, 2);
}

TEST_F(dirwalkertest, missingstartdirectoryvisitsnothing)
{
    EXPECT_TRUE(walk(tree.str() + "/nowhere", true).empty());
    EXPECT_TRUE(walk(tree.str() + "/a.pft", true).empty());
}

TEST_F(dirwalkertest, relativeandbackslashstartdirectories)
{
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(tree.str().c_str()), 0);
    EXPECT_EQ(walk(".", false), (std::vector<visit>{{".", "a.pft"}}));
    EXPECT_EQ(walk("s\\deeper", false, "*.pft"), (std::vector<visit>{{"s\\deeper", "d.PFT"}}));
    ASSERT_EQ(chdir(old), 0);
    free(old);
}

TEST_F(dirwalkertest, linksandspecialfiles)
{
    std::string d = tree.str();
    // A link back up the tree must not make the walk loop or visit files twice.
    ASSERT_EQ(symlink(d.c_str(), (d + "/s/loop").c_str()), 0);
    // A link to a file is a file; a dangling link is handed on (it fails to open later).
    ASSERT_EQ(symlink((d + "/a.pft").c_str(), (d + "/link.pft").c_str()), 0);
    ASSERT_EQ(symlink((d + "/gone").c_str(), (d + "/dangling.pft").c_str()), 0);
    // A FIFO would block the run forever once opened.
    ASSERT_EQ(mkfifo((d + "/pipe.pft").c_str(), 0644), 0);
    // Links whose names match the pattern, to a directory and to a FIFO:
    // neither is a file, and the directory is not entered through the link.
    ASSERT_EQ(symlink((d + "/s").c_str(), (d + "/dirlink.pft").c_str()), 0);
    ASSERT_EQ(symlink((d + "/pipe.pft").c_str(), (d + "/fifolink.pft").c_str()), 0);
    EXPECT_EQ(walk(d, true), (std::vector<visit>{
                                 {d, "a.pft"},
                                 {d, "dangling.pft"},
                                 {d, "link.pft"},
                                 {d + "\\s", "c.pft"},
                                 {d + "\\s\\deeper", "d.PFT"},
                                 {d + "\\x.pft", "inside.pft"},
                             }));
}

std::string dirpart(int i)
{
    std::string part = std::to_string(i);
    part.append(40, 'x');
    return part;
}

TEST(dirwalkerbound, pathsbeyondtheboundareskippednotcut)
{
    tempdir tree;
    // Nest directories until the composed path passes 499 characters; the
    // deepest files must be skipped, not looked for under a cut name.
    std::string rel;
    std::string full = tree.str();
    int depth = 0;
    while (full.size() < 560) {
        std::string part = dirpart(depth++);
        if (!rel.empty())
            rel += '/';
        rel += part;
        full += "\\" + part;
        tree.write(rel + "/f.pft", "");
    }
    std::vector<visit> seen = walk(tree.str(), true);
    ASSERT_FALSE(seen.empty());
    for (const visit& v : seen) {
        EXPECT_LE(v.first.size() + 2, 500u) << v.first;  // search text "<dir>\*" fits
    }
    // Every directory whose search text fits was visited.
    std::size_t fitting = 0;
    std::string walked = tree.str();
    for (int i = 0; i < depth; ++i) {
        walked += '\\';
        walked += dirpart(i);
        if (walked.size() + 2 <= 499)
            ++fitting;
    }
    EXPECT_EQ(seen.size(), fitting);
}

}  // namespace
