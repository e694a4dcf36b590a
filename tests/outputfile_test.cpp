// The output file's promise of a free name only (newonly): a name taken when
// the file is opened, or taken while it is written, keeps what stands there;
// without it, a writable file at the name is replaced.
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

struct namecase {
    const char* name;
    bool newonly;
    const char* before;     // at the name when the file is opened, or null
    const char* meanwhile;  // written at the name before the commit, or null
    bool opened;
    bool committed;
    const char* after;  // what the name holds at the end
};

const namecase namecases[] = {
    {"newonlytakesafreename", true, nullptr, nullptr, true, true, "new"},
    {"newonlyrefusesanametakenatopen", true, "the user's", nullptr, false, false, "the user's"},
    {"newonlykeepsafiletakingthenamemeanwhile", true, nullptr, "written meanwhile", true, false, "written meanwhile"},
    {"otherwiseawritablefileisreplaced", false, "old", nullptr, true, true, "new"},
    {"otherwiseafiletakingthenamemeanwhileisreplaced", false, nullptr, "written meanwhile", true, true, "new"},
};

class outputname : public testing::TestWithParam<namecase> {};

TEST_P(outputname, keepsorreplaceswhatstandsthere)
{
    const namecase& c = GetParam();
    tempdir root;
    if (c.before)
        root.write("x.gpl", c.before);
    outputfile output;
    if (c.newonly)
        output.newonly();
    // The tools' paths are composed with backslashes.
    ASSERT_EQ(output.open((root.str() + "\\x.gpl").c_str()), c.opened);
    if (c.opened) {
        std::fputs("new", output.file());
        if (c.meanwhile)
            root.write("x.gpl", c.meanwhile);
        EXPECT_EQ(output.commit(), c.committed);
    }
    EXPECT_EQ(contents(root.str() + "/x.gpl"), c.after);
}

INSTANTIATE_TEST_SUITE_P(table, outputname, testing::ValuesIn(namecases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
