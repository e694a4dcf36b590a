// The tools with any number of jobs: console text (both streams sent to one
// file), every PNG byte, the files left and their modes, and the exit status
// are those of one job.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

using namespace assetwriter;
namespace fs = std::filesystem;

struct tooldesc {
    const char* name;
    const char* program;
    const char* extension;
    std::vector<std::string> args;  // after the path
    std::vector<std::int32_t> indices;  // palette indices, the last one missing from the set
};

const tooldesc tools[] = {
    {"fontconv", fontconvpath, "pft", {"n", "r"}, {-1, 5150, 1978}},
    {"pictconv", pictconvpath, "bmp", {"lushday", "n", "r"}, {506, 509, 527}},
    {"packconv", packconvpath, "pba", {"lushday", "y", "r"}, {506, 509, 527}},
};

// Sets NOLVARCONV_JOBS for the tools started in its scope.
class jobsetting {
public:
    explicit jobsetting(const char* value) { setenv("NOLVARCONV_JOBS", value, 1); }
    ~jobsetting() { unsetenv("NOLVARCONV_JOBS"); }
    jobsetting(const jobsetting&) = delete;
    jobsetting& operator=(const jobsetting&) = delete;
};

// Bitmap i of a file: small and large, flat and noisy, every palette case,
// and now and then one the PNG library refuses (a width of 0).
storedbitmap sample(const tooldesc& tool, unsigned i)
{
    if (i % 17 == 9)
        return makebitmap(0, 3, [](std::uint32_t, std::uint32_t) { return 1; });
    const std::uint32_t w = i % 5 == 0 ? 160 + i : 3 + i % 29;
    const std::uint32_t h = i % 5 == 0 ? 120 : 2 + i % 13;
    const std::int32_t index = tool.indices[i % tool.indices.size()];
    return makebitmap(
        w, h, [i](std::uint32_t x, std::uint32_t y) { return i % 5 == 0 ? noisepixel(x + i, y) : (x * i + y) % 7; },
        i % 3 == 0 ? BMA_TRANSPARENT : 0, index);
}

// Where bitmap i of the file stem goes.
std::string pngof(const tooldesc& tool, const std::string& stem, unsigned i)
{
    if (std::string(tool.extension) == "bmp")
        return stem + "_" + std::to_string(i) + ".png";
    char number[16];
    std::snprintf(number, sizeof number, ".%03u.png", i);
    return stem + "." + tool.extension + number;
}

// Writes count bitmaps as the tool's files: one file per bitmap for
// pictconv, one file of them all for the others.
void writeinput(const tempdir& root, const tooldesc& tool, const std::string& stem, unsigned count)
{
    std::vector<std::string> records;
    for (unsigned i = 0; i < count; ++i)
        records.push_back(pbmprecord(sample(tool, i)));
    const std::string ext = tool.extension;
    if (ext == "bmp")
        for (unsigned i = 0; i < count; ++i)
            root.write(stem + "_" + std::to_string(i) + ".bmp", records[i]);
    else
        root.write(stem + "." + ext, ext == "pft" ? fontfilebytes(pbmastream(records)) : pbmastream(records));
}

// A tree of every outcome: many bitmaps in several directories, refused
// ones, files that do not load or open, names that may not be written.
void buildtree(const tempdir& root, const tooldesc& tool)
{
    writeinput(root, tool, "d/many", 70);
    writeinput(root, tool, "d/one/few", 4);
    writeinput(root, tool, "d/one/two/more", 40);
    root.write(std::string("d/one/broken.") + tool.extension, "PBMP and then nothing");
    // An earlier PNG of its own mode is replaced, a read-only one kept.
    root.write(pngof(tool, "d/many", 1), "an earlier PNG");
    fs::permissions(root.path() / pngof(tool, "d/many", 1), fs::perms(0640));
    root.write(pngof(tool, "d/many", 2), "read-only");
    fs::permissions(root.path() / pngof(tool, "d/many", 2), fs::perms(0444));
    fs::create_directories(root.path() / pngof(tool, "d/one/few", 3));
    if (!toolrunner()) {
        // Wine's listing leaves out a dangling link and knows no FIFO.
        fs::create_symlink("nowhere", root.path() / (std::string("d/one/gone.") + tool.extension));
        ASSERT_EQ(mkfifo((root.path() / pngof(tool, "d/one/two/more", 5)).c_str(), 0644), 0);
    }
}

// Every entry below root with its kind, mode and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        std::string& what = entries[fs::relative(entry.path(), root).string()];
        what = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode))
            what.append(1, ' ').append(readbytes(entry.path()));
    }
    return entries;
}

struct outcome {
    toolrun run;
    std::map<std::string, std::string> tree;
};

outcome convert(const tooldesc& tool, const char* jobs, const std::vector<std::string>& args)
{
    jobsetting setting(jobs);
    tempdir root;
    buildtree(root, tool);
    std::vector<std::string> full{"d"};
    full.insert(full.end(), args.begin(), args.end());
    outcome result{runmerged(tool.program, full, root.str()), {}};
    result.tree = snapshot(root.path());
    return result;
}

class jobs : public testing::TestWithParam<tooldesc> {};

TEST_P(jobs, anynumberofjobsisonejobbyteforbyte)
{
    const tooldesc& tool = GetParam();
    const outcome one = convert(tool, "1", tool.args);
    ASSERT_EQ(one.run.status, 0);
    // The tree shows each kind of line, on both streams.
    for (const char* line : {"libpng error: ", "unable to open ", "unable to load ", "UNABLE TO FIND index", "Using"})
        EXPECT_NE(one.run.out.find(line), std::string::npos) << line;
    EXPECT_EQ(one.run.out.substr(one.run.out.size() - completion.size()), completion);

    for (const char* count : {"2", "4", "16"}) {
        SCOPED_TRACE(std::string("NOLVARCONV_JOBS=") + count);
        const outcome many = convert(tool, count, tool.args);
        EXPECT_EQ(many.run.status, one.run.status);
        EXPECT_EQ(many.run.out, one.run.out);
        EXPECT_EQ(many.tree, one.tree);
    }
}

// A set name that is not known writes nothing, with its line for each bitmap.
TEST_P(jobs, anunknownsetisonejobtoo)
{
    const tooldesc& tool = GetParam();
    if (std::string(tool.name) == "fontconv")
        GTEST_SKIP() << "fontconv always uses Shell";
    const std::vector<std::string> args{"nosuchset", "n", "r"};
    const outcome one = convert(tool, "1", args);
    const outcome many = convert(tool, "4", args);
    EXPECT_NE(one.run.out.find("UNABLE TO FIND PPLSET nosuchset"), std::string::npos);
    EXPECT_EQ(many.run.out, one.run.out);
    EXPECT_EQ(many.tree, one.tree);
}

INSTANTIATE_TEST_SUITE_P(tools, jobs, testing::ValuesIn(tools),
                         [](const testing::TestParamInfo<tooldesc>& info) { return std::string(info.param.name); });

// A value that is not a number of jobs written in digits alone (a sign or
// a blank included) gets one line on standard error and the default; the
// rest of the run is unchanged.  An empty value is the default, silently,
// as when the variable is not set.
TEST(jobsetting, abadvaluegetsonelineandthedefault)
{
    const tooldesc& tool = tools[2];
    const outcome good = convert(tool, "1", tool.args);
    const std::string expected = good.run.out;
    for (const char* value : {"abc", "0", "-2", "+2", " 2", "2 ", "3x", "99999999999", "1025", " "}) {
        SCOPED_TRACE(std::string("NOLVARCONV_JOBS='") + value + "'");
        const outcome bad = convert(tool, value, tool.args);
        const std::string start = std::string("NOLVARCONV_JOBS=") + value + " is not a number of jobs from 1 to 1024: using ";
        ASSERT_EQ(bad.run.out.compare(0, start.size(), start), 0) << bad.run.out.substr(0, 200);
        const std::size_t end = bad.run.out.find('\n');
        EXPECT_EQ(bad.run.out.substr(end + 1), expected);
        EXPECT_EQ(bad.tree, good.tree);
    }
    for (const char* value : {"03", "1024", ""}) {
        const outcome fine = convert(tool, value, tool.args);
        EXPECT_EQ(fine.run.out, expected) << "'" << value << "'";
    }
}

}  // namespace
