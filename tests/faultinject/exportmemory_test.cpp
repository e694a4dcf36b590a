// palconv export with memory running out at each allocation in turn (the
// fault build of palconv, every allocation through operator new failed
// once): one line naming what was being written, status 1, and every file
// present whole.  The sanitizer build's sweep fails every call of a larger
// export; this one runs in every build.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

const char* const palfault = PALCONV_FAULT_PATH;

struct exportrun {
    toolrun run;
    std::string errors;
    unsigned long calls = 0;
};

exportrun exportwith(const tempdir& root, const std::string& failing)
{
    const std::string report = root.str() + "/../" + root.path().filename().string() + ".report";
    const std::string errfile = root.str() + "/../" + root.path().filename().string() + ".err";
    exportrun result;
    {
        environment only("FAULT_ONLY", "new");
        environment at("FAULT_FAIL_AT", failing);
        environment count("FAULT_COUNT_FILE", report);
        result.run = runtool(palfault, {"export", "out", "--set", "morrowen"}, root.str(), errfile);
    }
    result.errors = readbytes(errfile);
    std::istringstream lines(readbytes(report));
    for (std::string word; lines >> word;)
        if (word == "calls")
            lines >> result.calls;
    std::remove(report.c_str());
    std::remove(errfile.c_str());
    return result;
}

TEST(exportmemory, eachallocationfailedgivesoneline)
{
    tempdir whole;
    const exportrun clean = exportwith(whole, "");
    ASSERT_EQ(clean.run.status, 0) << clean.errors;
    ASSERT_GT(clean.calls, 10u);
    const std::string gpl = readbytes(whole.path() / "out/morrowen/minus1.gpl");
    const std::string picture = readbytes(whole.path() / "out/morrowen.png");

    const std::set<std::string> lines = {"palconv: out of memory\n", "palconv: out: out of memory\n",
                                         "palconv: out/morrowen: out of memory\n",
                                         "palconv: out/morrowen/minus1.gpl: out of memory\n",
                                         "palconv: out/morrowen.png: out of memory\n"};
    std::set<std::string> seen;
    for (unsigned long n = 1; n <= clean.calls; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        tempdir root;
        const exportrun r = exportwith(root, std::to_string(n));
        if (r.run.status == 0) {
            EXPECT_EQ(r.errors, "");
        } else {
            EXPECT_EQ(r.run.status, 1);
            EXPECT_EQ(lines.count(r.errors), 1u) << r.errors;
            seen.insert(r.errors);
        }
        for (const auto& [name, bytes] : {std::pair{"out/morrowen/minus1.gpl", gpl}, {"out/morrowen.png", picture}}) {
            const bool present = std::filesystem::exists(root.path() / name);
            if (present) {
                EXPECT_TRUE(readbytes(root.path() / name) == bytes) << name << " is not whole";
            } else {
                EXPECT_NE(r.run.status, 0) << name << " missing without a line";
            }
        }
    }
    // The memory of each step runs out somewhere: the folder, the palette
    // file, the picture, and before any.
    EXPECT_EQ(seen.count("palconv: out/morrowen/minus1.gpl: out of memory\n"), 1u);
    EXPECT_EQ(seen.count("palconv: out/morrowen.png: out of memory\n"), 1u);
    EXPECT_EQ(seen.count("palconv: out/morrowen: out of memory\n"), 1u);
    EXPECT_EQ(seen.count("palconv: out of memory\n"), 1u);
}

}  // namespace
