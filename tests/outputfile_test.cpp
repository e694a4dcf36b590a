// The output file's promise of a free name only (newonly): a name taken when
// the file is opened, or taken while it is written, keeps what stands there.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "outputfile.h"
#include "tempdir.h"

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tools' paths are composed with backslashes.
std::string toolpath(const tempdir& root, const char* name) { return root.str() + "\\" + name; }

TEST(outputfile, newonlytakesafreename)
{
    tempdir root;
    outputfile output;
    output.newonly();
    ASSERT_TRUE(output.open(toolpath(root, "x.gpl").c_str()));
    std::fputs("new", output.file());
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(contents(root.str() + "/x.gpl"), "new");
}

TEST(outputfile, newonlyrefusesanametakenatopen)
{
    tempdir root;
    root.write("x.gpl", "the user's");
    outputfile output;
    output.newonly();
    EXPECT_FALSE(output.open(toolpath(root, "x.gpl").c_str()));
    EXPECT_EQ(contents(root.str() + "/x.gpl"), "the user's");
}

TEST(outputfile, newonlykeepsafiletakingthenamemeanwhile)
{
    tempdir root;
    outputfile output;
    output.newonly();
    ASSERT_TRUE(output.open(toolpath(root, "x.gpl").c_str()));
    std::fputs("new", output.file());
    root.write("x.gpl", "written meanwhile");
    EXPECT_FALSE(output.commit());
    EXPECT_EQ(contents(root.str() + "/x.gpl"), "written meanwhile");
}

TEST(outputfile, withoutnewonlyawritablefileisreplaced)
{
    tempdir root;
    root.write("x.gpl", "old");
    outputfile output;
    ASSERT_TRUE(output.open(toolpath(root, "x.gpl").c_str()));
    std::fputs("new", output.file());
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(contents(root.str() + "/x.gpl"), "new");
}

}  // namespace
