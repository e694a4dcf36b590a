// The tools' command lines: banners, settings, recursion by argument count,
// and the completion line, run on the built programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

const std::string& done = completion;

struct frontcase {
    const char* program;
    std::vector<std::string> args;
    std::string expected;
};

TEST(frontend, emptydirectoryprintsbannersettingsandcompletion)
{
    tempdir empty;
    std::vector<frontcase> cases = {
        {fontconvpath, {}, fontbanner + done},
        {packconvpath, {}, packbanner + done},
        {pictconvpath, {}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "LushDay"}, pictbanner + pictsettings("no", "LushDay") + done},
        {pictconvpath, {".", "Shell", "y"}, pictbanner + pictsettings("yes", "Shell") + done},
        {pictconvpath, {".", "Shell", "Yes"}, pictbanner + pictsettings("yes", "Shell") + done},
        {pictconvpath, {".", "Shell", "n", "x"}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "Shell", "true"}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "Shell", ""}, pictbanner + pictsettings("no", "Shell") + done},
        {pictconvpath, {".", "", "y", "r", "extra", "more"}, pictbanner + pictsettings("yes", "") + done},
        {fontconvpath, {"missing", "y", "r", "extra"}, fontbanner + done},
        {packconvpath, {"", "Shell"}, packbanner + done},
    };
    for (const frontcase& c : cases) {
        toolrun run = runtool(c.program, c.args, empty.str());
        EXPECT_EQ(run.out, c.expected) << c.program << " with " << c.args.size() << " arguments";
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
