// pngback on a hostile machine: every allocation and file-system call of a
// run over a small tree of edited PNGs fails once, in turn (the fault build
// of pngback, see faultseam.cpp), then the calls that only failure paths
// make, and after every run nothing may be lost or damaged (a run that
// takes the folder u meets a PNG refused for its colours too):
//
//  - the exit status is 0, with every asset file written, or 1;
//  - standard error holds nothing but pngback's own lines;
//  - every asset file is byte for byte either as it was or the complete
//    new file; one left as it was, though it had changes, has its line
//    ("<path>: not written", a problem with its PATH, its folder's listing
//    or the output folder, or the run's "out of memory");
//  - with --backup, a file replaced has its backup, the old bytes;
//  - with --output, the originals are untouched and the output folder holds
//    nothing but complete new files;
//  - with --changes, the pictures of what changes present are whole, and an
//    asset file written has all of its pictures;
//  - no temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "callsweep.h"
#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;
using namespace callsweep;

const char* const pngbackfault = PNGBACK_FAULT_PATH;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 5 + y * 11 + 1); }

// The same picture with a few pixels in other colours of the palette.
std::uint8_t repainted(std::uint32_t x, std::uint32_t y)
{
    return (x + y) % 4 == 0 ? static_cast<std::uint8_t>(ramp(x, y) + 40) : ramp(x, y);
}

std::string withextra(const storedbitmap& image)
{
    recordoptions extra;
    extra.trailing = chunk("XTRA", "kept");
    return pbmprecord(image, extra);
}

struct asset {
    std::string path;    // below the run directory
    std::string old;     // as it stands before the run
    std::string edited;  // after a whole run: its pixels those of the edited PNGs
};

// One tree of each kind, in a subfolder too, and one file without an edit.
std::vector<asset> assets()
{
    const storedbitmap a = makebitmap(5, 3, ramp, BMA_TRANSPARENT);
    const storedbitmap a2 = makebitmap(5, 3, repainted, BMA_TRANSPARENT);
    const storedbitmap b = makebitmap(9, 4, ramp, BMA_TRANSLUCENT);
    const storedbitmap b2 = makebitmap(9, 4, repainted, BMA_TRANSLUCENT);
    return {
        {"t/a.bmp", withextra(a), withextra(a2)},
        {"t/same.BMP", pbmprecord(b), pbmprecord(b)},
        {"t/p.pba", pbmastream({withextra(a), pbmprecord(b)}), pbmastream({withextra(a), pbmprecord(b2)})},
        {"t/sub/f.pft", fontfilebytes(pbmastream({pbmprecord(b)})), fontfilebytes(pbmastream({pbmprecord(b2)}))},
    };
}

const char* const refusedpath = "u/other.bmp";

// The tree before a run: the asset files as they were, beside the PNGs the
// converters write of the edited ones (as if an editor had repainted them).
std::map<std::string, std::string> startingtree()
{
    tempdir scratch;
    for (const asset& a : assets())
        scratch.write(a.path, a.edited);
    // A file whose PNG was made with another set: refused, and its hint
    // worked out, where the run takes the folder u.
    scratch.write(refusedpath, pbmprecord(makebitmap(7, 3, ramp, 0)));
    for (const auto& [program, args] :
         std::vector<std::pair<const char*, std::vector<std::string>>>{{pictconvpath, {"t", "Shell", "n", "r"}},
                                                                       {packconvpath, {"t", "Shell", "n", "r"}},
                                                                       {fontconvpath, {"t", "n", "r"}},
                                                                       {pictconvpath, {"u", "lushday", "n", "r"}}})
        EXPECT_EQ(runtool(program, args, scratch.str()).status, 0);
    std::map<std::string, std::string> files;
    for (const std::string& name : treefiles(scratch.str()))
        files[name] = readbytes(scratch.path() / name);
    for (const asset& a : assets())
        files[a.path] = a.old;
    return files;
}

faultrun runtree(const std::map<std::string, std::string>& files, const std::vector<std::string>& args,
                 const tempdir& root, const std::vector<unsigned long>& failing)
{
    for (const auto& [name, bytes] : files)
        root.write(name, bytes);
    const std::string reportfile = root.str() + "/../" + root.path().filename().string() + ".report";
    const std::string errfile = root.str() + "/../" + root.path().filename().string() + ".err";
    faultrun result;
    {
        environment report("FAULT_COUNT_FILE", reportfile);
        environment at("FAULT_FAIL_AT", joined(failing));
        environment trace("FAULT_TRACE", "1");
        // One job: every call made in one order, the main thread's.
        environment jobs("NOLVARCONV_JOBS", "1");
        result.run = runtool(pngbackfault, args, root.str(), errfile);
    }
    result.errors = readbytes(errfile);
    readreport(readbytes(reportfile), failing.size(), result);
    fs::remove(reportfile);
    fs::remove(errfile);
    return result;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool removalsfailed(const faultrun& result, const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    auto removal = [&](const callrecord& call) {
        return (call.name == "unlinkat" || call.name == "unlink") && (call.detail == name || call.detail == path);
    };
    std::size_t tries = std::count_if(result.trace.begin(), result.trace.end(), removal);
    std::size_t failed = std::count_if(result.failed.begin(), result.failed.end(), removal);
    return failed > 0 && failed == tries;
}

struct sweepcase {
    const char* label;
    std::vector<std::string> args;
    std::string output;  // the output folder, or "" for writing in place
    bool backup = false;
    std::string backupsuffix = "~";  // what the backup's name adds to the file's
    std::string changes;  // the folder of the pictures of what changes, or ""
    int status = 0;       // of the run where no call fails
};

// A failing case names its sweep, not the bytes of its parameters.
void PrintTo(const sweepcase& s, std::ostream* os) { *os << s.label; }

// The pictures of what changes, by their path below the run's directory,
// as a run without failures writes them.
using picturemap = std::map<std::string, std::string>;

// The pictures of the asset file at path ("t/..."): those of its PNGs'
// names, below the changes folder at the path as given.
bool pictureof(const std::string& picture, const sweepcase& s, const std::string& path)
{
    const std::string below = s.changes + "/" + path;
    const std::size_t dot = below.rfind('.');
    const bool bitmapfile = below.substr(dot) == ".bmp" || below.substr(dot) == ".BMP";
    return bitmapfile ? picture == below.substr(0, dot) + ".png" : picture.starts_with(below + ".");
}

std::vector<std::string> problems(const sweepcase& s, const std::map<std::string, std::string>& files, const tempdir& root,
                                  const faultrun& result, const picturemap& pictures = {})
{
    std::vector<std::string> found;
    const int status = result.run.status;
    if (status != 0 && status != 1)
        found.push_back("exit status " + std::to_string(status));
    std::istringstream lines(result.errors);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("pngback: ")) {
            found.push_back("standard error: " + result.errors);
            break;
        }
    // Lines that stand for every file of the run or of a folder.
    const bool runwide = contains(result.errors, "pngback: out of memory\n") ||
                         contains(result.errors, "pngback: t: ") || contains(result.errors, "output folder") ||
                         contains(result.errors, "cannot be told apart from the PATH") ||
                         contains(result.errors, ": cannot be listed");

    std::set<std::string> known;
    for (const auto& entry : files)
        known.insert(entry.first);
    const bool takest = std::find(s.args.begin(), s.args.end(), "t") != s.args.end();
    for (const asset& a : assets()) {
        const fs::path original = root.path() / a.path;
        const std::string now = readbytes(original);
        if (!takest) {
            if (now != a.old)
                found.push_back("a file the run does not take changed: " + a.path);
            continue;
        }
        fs::path written = original;
        if (!s.output.empty()) {
            if (now != a.old)
                found.push_back("an original changed: " + a.path);
            written = root.path() / s.output / fs::relative(original, root.path());
            known.insert(fs::relative(written, root.path()).generic_string());
        }
        const bool isnew =
            fs::exists(written) && readbytes(written) == a.edited && (s.output.empty() || a.old != a.edited);
        const bool isold = s.output.empty() ? now == a.old : !fs::exists(written);
        if (!isnew && !isold)
            found.push_back("neither the old file nor the new one: " + written.string());
        if (s.backup) {
            const fs::path backup = original.string() + s.backupsuffix;
            known.insert(a.path + s.backupsuffix);
            if (fs::exists(backup) && readbytes(backup) != a.old)
                found.push_back("a backup that is not the old file: " + backup.string());
            if (a.old != a.edited && isnew && !fs::exists(backup))
                found.push_back("replaced without its backup: " + a.path);
        }
        if (!s.changes.empty())
            for (const auto& [picture, bytes] : pictures) {
                if (!pictureof(picture, s, a.path))
                    continue;
                known.insert(picture);
                if (fs::exists(root.path() / picture) && readbytes(root.path() / picture) != bytes)
                    found.push_back("a picture of what changes that is not whole: " + picture);
                else if (isnew && a.old != a.edited && !fs::exists(root.path() / picture))
                    found.push_back("written without its picture of what changes: " + picture);
            }
        if (a.old == a.edited || isnew)
            continue;
        if (status == 0)
            found.push_back("status 0, but not written: " + a.path);
        else if (!contains(result.run.out, a.path + ": not written\n") && !runwide)
            found.push_back("not written without a line: " + a.path);
    }
    if (status == 1 && result.errors.empty())
        found.push_back("status 1 without a line");
    if (readbytes(root.path() / refusedpath) != files.at(refusedpath))
        found.push_back(std::string("the refused file changed: ") + refusedpath);
    if (s.status == 1 && status == 0)
        found.push_back(std::string("status 0, though ") + refusedpath + " is refused");
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        const std::string name = fs::relative(entry.path(), root.path()).generic_string();
        if (entry.path().filename().string()[0] == '.') {
            if (!removalsfailed(result, entry.path().filename().string()))
                found.push_back("left behind: " + name);
        } else if (!entry.is_directory() && !known.count(name)) {
            found.push_back("unexpected file: " + name);
        }
    }
    return found;
}

std::string describe(const faultrun& result, const std::vector<std::string>& found)
{
    std::string text = "failing";
    for (const callrecord& call : result.failed)
        text +=
            " call " + std::to_string(call.number) + " (" + call.name + " at " + call.site + ", " + call.detail + ")";
    text += ":";
    for (const std::string& problem : found)
        text += "\n  " + problem;
    return text + "\n--- standard output:\n" + result.run.out + "--- standard error:\n" + result.errors;
}

class pngbackcalls : public testing::TestWithParam<sweepcase> {};

TEST_P(pngbackcalls, failsonceandnoassetfileislost)
{
    const sweepcase& s = GetParam();
    const std::map<std::string, std::string> files = startingtree();
    if (HasFatalFailure() || HasNonfatalFailure())
        return;

    picturemap pictures;
    faultrun counting;
    {
        tempdir root;
        counting = runtree(files, s.args, root, {});
        ASSERT_EQ(counting.run.status, s.status) << counting.errors;
        if (!s.changes.empty()) {
            for (const std::string& name : treefiles((root.path() / s.changes).string()))
                pictures[s.changes + "/" + name] = readbytes(root.path() / s.changes / name);
            ASSERT_EQ(pictures.size(), 3u);  // a.png, p.pba.001.png, sub/f.pft.000.png
        }
        std::vector<std::string> found = problems(s, files, root, counting, pictures);
        ASSERT_TRUE(found.empty()) << describe(counting, found);
        ASSERT_GT(counting.calls, 0u);
    }

    unsigned long passed = 0, failed = 0;
    const tally done = sweep(counting, [&](const std::vector<unsigned long>& failing) {
        tempdir root;
        faultrun result = runtree(files, s.args, root, failing);
        std::vector<std::string> found = problems(s, files, root, result, pictures);
        if (found.empty()) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << s.label << ", " << describe(result, found);
        }
        return result;
    });
    std::printf("pngback %s: %lu call points, %zu more call sites reached only on failure paths, %lu runs that "
                "went another way; %lu passed, %lu failed\n",
                s.label, done.points, done.failuresites, done.otherway, passed, failed);
}

INSTANTIATE_TEST_SUITE_P(runs, pngbackcalls,
                         testing::Values(sweepcase{"inplace_backup", {"-r", "--backup", "t"}, "", true, "~", "", 0},
                                         sweepcase{"inplace_numbered", {"-r", "--backup=numbered", "t"}, "", true, ".~1~", "", 0},
                                         sweepcase{"output", {"-r", "-o", "mod", "t"}, "mod", false, "~", "", 0},
                                         sweepcase{"changes", {"-r", "--changes", "chg", "t"}, "", false, "~", "chg", 0},
                                         sweepcase{"refused", {"u"}, "", false, "~", "", 1}),
                         [](const testing::TestParamInfo<sweepcase>& info) { return std::string(info.param.label); });

}  // namespace
