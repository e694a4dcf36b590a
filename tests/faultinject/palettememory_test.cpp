// Memory running out while pngback reads a palette folder whose palette is
// a PNG (the fault build of pngback, every allocation failed once in turn,
// those of libpng included): the run stops with status 2 and says the
// folder could not be read for want of memory.  The PNG itself is never
// blamed: it is a good file, and nothing the user could mend.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "e2e.h"
#include "palettefile.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

const char* const pngbackfault = PNGBACK_FAULT_PATH;

struct faultrun {
    toolrun run;
    std::string errors;
    unsigned long calls = 0;
};

faultrun runfailing(const tempdir& root, const char* kind, const std::string& failing)
{
    const std::string report = root.str() + "/../" + root.path().filename().string() + ".report";
    const std::string errfile = root.str() + "/../" + root.path().filename().string() + ".err";
    faultrun result;
    {
        environment only("FAULT_ONLY", kind);
        environment at("FAULT_FAIL_AT", failing);
        environment count("FAULT_COUNT_FILE", report);
        environment palettes("NOLVARCONV_PALETTES", "pal");
        result.run = runtool(pngbackfault, {"art"}, root.str(), errfile);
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

TEST(palettememory, outofmemoryinapalettepngisthefolders)
{
    tempdir root;
    root.write("art/readme.txt", "no asset file: the palette folder is all the run reads");
    root.write("pal/Shell/-1.png", palfile::write(palfile::format::png, *pal::findpal(-1, "Shell").pal, ""));
    for (const char* kind : {"new", "malloc"}) {
        SCOPED_TRACE(kind);
        const faultrun clean = runfailing(root, kind, "");
        ASSERT_EQ(clean.run.status, 0) << clean.errors;
        ASSERT_GT(clean.calls, 0u);
        unsigned long refused = 0;
        for (unsigned long n = 1; n <= clean.calls; ++n) {
            SCOPED_TRACE("call " + std::to_string(n));
            const faultrun r = runfailing(root, kind, std::to_string(n));
            EXPECT_EQ(r.errors.find("-1.png"), std::string::npos) << r.errors;
            if (r.run.status == 2) {
                ++refused;
                EXPECT_NE(r.errors.find("out of memory"), std::string::npos) << r.errors;
            }
        }
        EXPECT_GT(refused, 0u);
    }
}

}  // namespace
