// benchrun: measures the three tools converting the corpus against the
// floor (the same bitmaps encoded in memory with the same PNG settings), and
// fontconv on a tree of font files against the same program writing each
// PNG in place.
//
//   benchrun [--scales 0.25,1,4] [--floor-at 1] [--rounds 5] [--work DIR]
//            [--font-tree 64] [--tree-rounds 15] [--other BUILD]
//            [--jobs 1,2,N] [--keep] [--smoke] [--write SCALE]
//
// Per scale it writes the corpus under DIR, then runs interleaved rounds
// (each round runs fontconv, pictconv, packconv and, at the --floor-at
// scales, the floor once, the order rotating from round to round) and
// reports medians.  The first round also checks that the floor's PNGs equal
// the tools' byte for byte.  Before each run a tool's earlier PNGs are
// removed: overwriting a file on ext4 makes its close start writeback,
// which would time the disk rather than the tool.
//
// The font tree (--font-tree files, 0 for none) holds the corpus's first
// font files in nested folders, every glyph a small PNG: the case where the
// file-system calls per PNG weigh most.  Each round runs fontconv and
// fontconv_inplace (the same program with each PNG written in place through
// fopen, see inplaceoutput.cpp) twice each, the order rotating: first with
// no PNGs present (new names), then again over the PNGs of the first run
// (replacing; that writeback is part of what a re-run costs).  After both
// runs of the first round every PNG of the tree is checked against the
// floor's encoding and the tree for files that should not be there.
//
// --jobs runs this build's tools once with each number of encoding jobs
// (NOLVARCONV_JOBS) in the same rounds, the corpus's and the tree's; by
// default 1, 2 and the processors the benchmark may run on.  The figures
// per number of jobs set wall time, processor time and peak memory side by
// side, with the floor's processor time divided among the cores the jobs
// can use: the least wall time any converter could take.
//
// --other BUILD adds the tools of another build folder (BUILD/tools/<tool>/
// <tool>, e.g. an older revision's) to the same rounds, the corpus's and the
// tree's, and reports this build against it; its PNGs are checked too.
// --smoke is one round at a tiny scale and a tiny tree; --write only writes
// the corpus.  The exit status is 1 only when a tool fails or the outputs
// differ; the figures are never judged here.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "childprocess.h"
#include "clocks.h"
#include "corpus.h"
#include "floor.h"

namespace {

namespace fs = std::filesystem;
using corpus::kind;
constexpr int kinds = corpus::kindcount;
constexpr double mib = 1024.0 * 1024.0;

const char* toolpath(kind type)
{
    switch (type) {
    case kind::font: return FONTCONV_PATH;
    case kind::picture: return PICTCONV_PATH;
    default: return PACKCONV_PATH;
    }
}

const char* toolname(kind type)
{
    switch (type) {
    case kind::font: return "fontconv";
    case kind::picture: return "pictconv";
    default: return "packconv";
    }
}

// The tool of this kind in another build folder.
std::string otherpath(const fs::path& build, kind type)
{
    return (build / "tools" / toolname(type) / toolname(type)).string();
}

std::vector<std::string> toolcommand(const std::string& program, kind type, const fs::path& root)
{
    std::string dir = (root / corpus::subdir(type)).string();
    if (type == kind::font)
        return {program, dir, "n"};
    return {program, dir, corpus::setname(type), "n"};
}

struct shape {
    std::size_t files[kinds] = {};
    std::size_t bitmaps[kinds] = {};
    double pixels[kinds] = {};
    std::uintmax_t largest[kinds] = {};
    std::uintmax_t bytes[kinds] = {};

    double allpixels() const { return pixels[0] + pixels[1] + pixels[2]; }
};

shape writecorpus(double scale, const fs::path& root)
{
    for (int k = 0; k < kinds; ++k) {
        fs::path dir = root / corpus::subdir(static_cast<kind>(k));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    shape made;
    corpus::generate(scale, [&](const corpus::file& item) {
        int k = static_cast<int>(item.type);
        std::string bytes = corpus::filebytes(item);
        if (!assetwriter::writefile((root / item.name).string(), bytes)) {
            std::fprintf(stderr, "benchrun: cannot write %s\n", (root / item.name).c_str());
            std::exit(1);
        }
        ++made.files[k];
        made.bitmaps[k] += item.bitmaps.size();
        for (const auto& image : item.bitmaps)
            made.pixels[k] += static_cast<double>(image.width) * image.height;
        made.largest[k] = std::max<std::uintmax_t>(made.largest[k], bytes.size());
        made.bytes[k] += bytes.size();
    });
    return made;
}

// The q-quantile of values, interpolated between the two nearest.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    double at = q * static_cast<double>(values.size() - 1);
    std::size_t below = static_cast<std::size_t>(at);
    std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

double median(std::vector<double> values) { return quantile(std::move(values), 0.5); }

// "1.043 [1.021 1.060]": the median of the rounds' ratios and their
// quartiles, the spread that the machine's noise leaves on them.
std::string spread(const std::vector<double>& ratios)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f [%.3f %.3f]", median(ratios), quantile(ratios, 0.25),
                  quantile(ratios, 0.75));
    return text;
}

struct samples {
    std::vector<double> wall, cpu;
    void add(const cost& c)
    {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    cost mid() const { return {median(wall), median(cpu)}; }
};

// This build's tools with one number of jobs.
struct jobsoutcome {
    int jobs = 1;
    samples tool[kinds], tools;
    // tools / floor of each round: the load of a shared machine drifts
    // less within a round than across rounds.
    std::vector<double> paired;
    long peakkb[kinds] = {};
};

struct outcome {
    shape made;
    // By number of jobs, in the order of --jobs; the first is the one the
    // tables against the floor and the other build show.
    std::vector<jobsoutcome> byjobs;
    samples floor[kinds], floors;
    // The other build's tools, and this build / the other of each round,
    // per kind and for the three together (cpu).
    samples other[kinds], others;
    std::vector<double> againstother[kinds + 1];
    bool failed = false;
};

// One line of the floor: wall and cpu per kind, bytes, differing PNGs.
bool readfloor(const std::string& line, cost (&bykind)[kinds], int& differ)
{
    std::istringstream fields(line);
    for (cost& c : bykind)
        fields >> c.wall >> c.cpu;
    std::size_t bytes = 0;
    fields >> bytes >> differ;
    return static_cast<bool>(fields);
}

void removeoutputs(const fs::path& dir)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png")
            fs::remove(entry.path());
}

// One pass of the floor: figures by kind, and the PNGs that differ from the
// tools' under the corpus root when asked to check.  False when the floor
// gave no figures.
bool floorpass(coprocess& floor, bool check, cost (&bykind)[kinds], int& differ)
{
    floor.writeline(check ? "check" : "run");
    differ = 0;
    if (readfloor(floor.readline(), bykind, differ))
        return true;
    std::fprintf(stderr, "benchrun: no figures from the floor\n");
    return false;
}

// The runs started after it take this number of encoding jobs.
void setjobs(int jobs) { setenv("NOLVARCONV_JOBS", std::to_string(jobs).c_str(), 1); }

outcome measure(double scale, bool withfloor, int rounds, const fs::path& root, const std::optional<fs::path>& other,
                const std::vector<int>& jobcounts)
{
    outcome result;
    for (int jobs : jobcounts)
        result.byjobs.emplace_back().jobs = jobs;
    const int counts = static_cast<int>(jobcounts.size());
    std::printf("scale %g: writing the corpus under %s\n", scale, root.c_str());
    std::fflush(stdout);
    result.made = writecorpus(scale, root);

    std::vector<std::string> floorcommand{BENCHFLOOR_PATH, std::to_string(scale), "--serve", root.string()};
    std::optional<coprocess> floor;
    if (withfloor) {
        floor.emplace(floorcommand);
        if (floor->readline() != "ready") {
            std::fprintf(stderr, "benchrun: the floor did not start\n");
            result.failed = true;
            return result;
        }
    }
    // The runners in the order of round 0: the three tools with each number
    // of jobs, the floor, the other build's tools.  The floor checks the
    // tools' PNGs in round 0, when they are the last written; the other
    // build's are checked after it.
    const int ours = kinds * counts;
    const int floorat = withfloor ? ours : -1;
    const int otherfrom = ours + (withfloor ? 1 : 0);
    const int runners = otherfrom + (other ? kinds : 0);
    // The tools' failure lines stay in view.
    childsetup toolsetup;
    toolsetup.err = STDERR_FILENO;
    for (int round = 0; round < rounds; ++round) {
        std::vector<cost> toolsum(counts);
        cost othersum;
        cost thisrun[kinds], otherrun[kinds];
        for (int step = 0; step < runners; ++step) {
            int who = (step + round) % runners;
            if (who == floorat) {
                cost bykind[kinds];
                int differ = 0;
                if (!floorpass(*floor, round == 0, bykind, differ)) {
                    result.failed = true;
                    return result;
                }
                if (differ != 0) {
                    std::fprintf(stderr, "benchrun: %d PNGs differ from the floor's\n", differ);
                    result.failed = true;
                }
                cost floorsum;
                for (int k = 0; k < kinds; ++k) {
                    result.floor[k].add(bykind[k]);
                    floorsum += bykind[k];
                }
                result.floors.add(floorsum);
                continue;
            }
            bool isother = who >= otherfrom;
            int k = isother ? who - otherfrom : who % kinds;
            int j = isother ? 0 : who / kinds;
            kind type = static_cast<kind>(k);
            std::string program = isother ? otherpath(*other, type) : toolpath(type);
            removeoutputs(root / corpus::subdir(type));
            setjobs(jobcounts[j]);
            measured run = runmeasured(SPAWNMETER_PATH, toolcommand(program, type, root), toolsetup);
            if (run.status != 0) {
                std::fprintf(stderr, "benchrun: %s ended with status %d\n", program.c_str(), run.status);
                result.failed = true;
            }
            if (isother) {
                result.other[k].add(run.time);
                othersum += run.time;
                otherrun[k] = run.time;
            } else {
                jobsoutcome& mine = result.byjobs[j];
                mine.tool[k].add(run.time);
                mine.peakkb[k] = std::max(mine.peakkb[k], run.maxrsskb);
                toolsum[j] += run.time;
                if (j == 0)
                    thisrun[k] = run.time;
            }
        }
        for (int j = 0; j < counts; ++j) {
            result.byjobs[j].tools.add(toolsum[j]);
            if (withfloor && result.floors.cpu.size() == static_cast<std::size_t>(round) + 1)
                result.byjobs[j].paired.push_back(toolsum[j].cpu / result.floors.cpu.back());
        }
        if (other) {
            result.others.add(othersum);
            for (int k = 0; k < kinds; ++k)
                result.againstother[k].push_back(thisrun[k].cpu / otherrun[k].cpu);
            result.againstother[kinds].push_back(toolsum[0].cpu / othersum.cpu);
            if (round == 0 && withfloor) {
                cost unused[kinds];
                int differ = 0;
                if (!floorpass(*floor, true, unused, differ)) {
                    result.failed = true;
                    return result;
                }
                if (differ != 0) {
                    std::fprintf(stderr, "benchrun: %d PNGs of %s differ from the floor's\n", differ, other->c_str());
                    result.failed = true;
                }
            }
        }
    }
    return result;
}

void printscale(double scale, int rounds, const outcome& r)
{
    const shape& m = r.made;
    std::printf("\nscale %g: %.1f Mpx; %zu font files (%zu glyphs), %zu pictures, %zu packs (%zu sprites)\n", scale,
                r.made.allpixels() / 1e6, m.files[0], m.bitmaps[0], m.files[1], m.files[2], m.bitmaps[2]);
    const jobsoutcome& first = r.byjobs.front();
    std::printf("medians of %d interleaved rounds; seconds; the tools with %d job%s\n", rounds, first.jobs,
                first.jobs == 1 ? "" : "s");
    std::printf("%-10s %8s %8s %10s %10s %9s %9s %10s %12s %9s\n", "", "Mpx", "tool cpu", "floor cpu", "ratio cpu",
                "tool wall", "floor wall", "ratio wall", "peak RSS MiB", "largest MiB");
    // Without the floor at this scale its columns read 0.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (int k = 0; k < kinds; ++k) {
        cost t = first.tool[k].mid(), f = r.floor[k].mid();
        std::printf("%-10s %8.2f %8.3f %10.3f %10.3f %9.3f %9.3f %10.3f %12.1f %9.2f\n", toolname(static_cast<kind>(k)),
                    m.pixels[k] / 1e6, t.cpu, f.cpu, ratio(t.cpu, f.cpu), t.wall, f.wall, ratio(t.wall, f.wall),
                    first.peakkb[k] / 1024.0, m.largest[k] / mib);
    }
    cost t = first.tools.mid(), f = r.floors.mid();
    std::printf("%-10s %8.2f %8.3f %10.3f %10.3f %9.3f %9.3f %10.3f\n", "all", m.allpixels() / 1e6, t.cpu, f.cpu,
                ratio(t.cpu, f.cpu), t.wall, f.wall, ratio(t.wall, f.wall));
    if (!first.paired.empty())
        std::printf("tools/floor cpu, median of the rounds' ratios: %.3f\n", median(first.paired));
}

// The processors this process may run on.
int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// The tools side by side by number of jobs: wall and processor time, each
// against the first number of jobs, peak memory, and the wall time against
// the floor's processor time divided among the cores the jobs can use.
void printjobs(double scale, const outcome& r)
{
    if (r.byjobs.size() < 2 && r.floors.cpu.empty())
        return;
    const jobsoutcome& first = r.byjobs.front();
    std::printf("\nscale %g by number of jobs (NOLVARCONV_JOBS; %d processors); medians, seconds; the limit is "
                "the floor's cpu divided among min(jobs, processors)\n",
                scale, processors());
    std::printf("%-10s %5s %8s %8s %10s %9s %12s %9s %12s\n", "", "jobs", "wall", "cpu", "wall/first", "cpu/first",
                "peak RSS MiB", "limit", "wall/limit");
    auto row = [&](const char* name, int jobs, cost t, cost base, double floorcpu, long peakkb) {
        double limit = floorcpu / std::min(jobs, processors());
        std::printf("%-10s %5d %8.3f %8.3f %10.3f %9.3f %12.1f %9.3f %12.3f\n", name, jobs, t.wall, t.cpu,
                    t.wall / base.wall, t.cpu / base.cpu, peakkb / 1024.0, limit, limit > 0 ? t.wall / limit : 0.0);
    };
    for (int k = 0; k < kinds; ++k)
        for (const jobsoutcome& j : r.byjobs)
            row(toolname(static_cast<kind>(k)), j.jobs, j.tool[k].mid(), first.tool[k].mid(), r.floor[k].mid().cpu,
                j.peakkb[k]);
    for (const jobsoutcome& j : r.byjobs)
        row("all", j.jobs, j.tools.mid(), first.tools.mid(), r.floors.mid().cpu,
            *std::max_element(std::begin(j.peakkb), std::end(j.peakkb)));
}

void printagainst(const fs::path& other, const outcome& r)
{
    std::printf("\nagainst the tools of %s (medians; cpu ratio: median of the rounds' ratios [quartiles])\n",
                other.c_str());
    std::printf("%-10s %9s %9s %9s %25s %10s %10s %10s\n", "", "this cpu", "other cpu", "ratio", "rounds' ratio cpu",
                "this wall", "other wall", "ratio");
    auto line = [&](const char* name, cost t, cost o, const std::vector<double>& ratios) {
        std::printf("%-10s %9.3f %9.3f %9.3f %25s %10.3f %10.3f %10.3f\n", name, t.cpu, o.cpu, t.cpu / o.cpu,
                    spread(ratios).c_str(), t.wall, o.wall, t.wall / o.wall);
    };
    for (int k = 0; k < kinds; ++k)
        line(toolname(static_cast<kind>(k)), r.byjobs.front().tool[k].mid(), r.other[k].mid(), r.againstother[k]);
    line("all", r.byjobs.front().tools.mid(), r.others.mid(), r.againstother[kinds]);
}

// The font tree as written, with the PNGs fontconv must make of it: the
// floor's encoding of every glyph, by path relative to the work folder.
struct treeplan {
    int files = 0;
    std::size_t folders = 0;
    std::map<std::string, std::vector<std::uint8_t>> pngs;
    std::uintmax_t pngbytes = 0;
};

treeplan writetree(int files, const fs::path& root)
{
    fs::remove_all(root / corpus::fonttreedir);
    treeplan plan;
    plan.files = files;
    std::set<fs::path> folders;
    corpus::fonttree(files, [&](const corpus::file& item) {
        fs::path path = root / item.name;
        fs::create_directories(path.parent_path());
        folders.insert(path.parent_path());
        if (!assetwriter::writefile(path.string(), corpus::filebytes(item))) {
            std::fprintf(stderr, "benchrun: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        for (std::size_t i = 0; i < item.bitmaps.size(); ++i) {
            std::vector<std::uint8_t> png;
            floorpng::encode(floorpng::prepare(item.bitmaps[i], corpus::setname(kind::font)), png);
            plan.pngbytes += png.size();
            plan.pngs.emplace(corpus::outputname(item, i), std::move(png));
        }
    });
    plan.folders = folders.size();
    return plan;
}

void removetreeoutputs(const fs::path& root)
{
    std::vector<fs::path> pngs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / corpus::fonttreedir))
        if (entry.path().extension() == ".png")
            pngs.push_back(entry.path());
    for (const fs::path& png : pngs)
        fs::remove(png);
}

// The problems of the tree after a run of who: a PNG that differs from the
// floor's or is missing, and any file but the inputs and their PNGs (a
// temporary file left behind).  The first is printed.
int checktree(const fs::path& root, const treeplan& plan, const std::string& who)
{
    int problems = 0;
    auto problem = [&](const std::string& what) {
        if (problems++ == 0)
            std::fprintf(stderr, "benchrun: after %s: %s\n", who.c_str(), what.c_str());
    };
    std::size_t found = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / corpus::fonttreedir)) {
        if (entry.is_directory() || entry.path().extension() == ".pft")
            continue;
        std::string name = entry.path().lexically_relative(root).generic_string();
        auto expected = plan.pngs.find(name);
        if (expected == plan.pngs.end()) {
            problem(name + " should not be there");
            continue;
        }
        ++found;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (written != expected->second)
            problem(name + " differs from the floor's encoding");
    }
    if (found < plan.pngs.size())
        problem(std::to_string(plan.pngs.size() - found) + " PNGs missing");
    return problems;
}

struct treerunner {
    treerunner(std::string name, std::string path, int jobcount = 1)
        : label(std::move(name)), program(std::move(path)), jobs(jobcount)
    {
    }

    std::string label;
    std::string program;
    int jobs;
    samples fresh, again;  // new names; replacing the PNGs of the first run
    long peakkb = 0;
    // Against this build's fontconv in the same round (cpu): its time over
    // this runner's, and its extra time per PNG in microseconds.
    std::vector<double> freshratio, againratio, freshextra, againextra;
};

struct treeoutcome {
    treeplan plan;
    std::vector<treerunner> runners;
    bool failed = false;
};

treeoutcome measuretree(int files, int rounds, const fs::path& root, const std::optional<fs::path>& other,
                        const std::vector<int>& jobcounts)
{
    treeoutcome result;
    std::printf("\nfont tree: writing %d font files under %s\n", files, (root / corpus::fonttreedir).c_str());
    std::fflush(stdout);
    result.plan = writetree(files, root);
    result.runners.emplace_back("fontconv", FONTCONV_PATH, jobcounts.front());
    result.runners.emplace_back("in place", FONTCONV_INPLACE_PATH);
    for (std::size_t j = 1; j < jobcounts.size(); ++j)
        result.runners.emplace_back(std::to_string(jobcounts[j]) + " jobs", FONTCONV_PATH, jobcounts[j]);
    if (other)
        result.runners.emplace_back("other", otherpath(*other, kind::font));
    const int n = static_cast<int>(result.runners.size());
    const double pngs = static_cast<double>(result.plan.pngs.size());
    // The fourth argument makes fontconv recurse.
    auto command = [&](const std::string& program) {
        return std::vector<std::string>{program, (root / corpus::fonttreedir).string(), "n", "r"};
    };
    childsetup toolsetup;
    toolsetup.err = STDERR_FILENO;
    for (int round = 0; round < rounds; ++round) {
        std::vector<cost> fresh(n), again(n);
        for (int step = 0; step < n; ++step) {
            int who = (step + round) % n;
            treerunner& runner = result.runners[who];
            removetreeoutputs(root);
            setjobs(runner.jobs);
            for (bool replacing : {false, true}) {
                measured run = runmeasured(SPAWNMETER_PATH, command(runner.program), toolsetup);
                if (run.status != 0) {
                    std::fprintf(stderr, "benchrun: %s ended with status %d\n", runner.program.c_str(), run.status);
                    result.failed = true;
                }
                (replacing ? again : fresh)[who] = run.time;
                runner.peakkb = std::max(runner.peakkb, run.maxrsskb);
                (replacing ? runner.again : runner.fresh).add(run.time);
                if (round == 0 && checktree(root, result.plan, runner.program) != 0)
                    result.failed = true;
            }
        }
        for (int j = 1; j < n; ++j) {
            treerunner& runner = result.runners[j];
            runner.freshratio.push_back(fresh[0].cpu / fresh[j].cpu);
            runner.againratio.push_back(again[0].cpu / again[j].cpu);
            runner.freshextra.push_back(1e6 * (fresh[0].cpu - fresh[j].cpu) / pngs);
            runner.againextra.push_back(1e6 * (again[0].cpu - again[j].cpu) / pngs);
        }
    }
    return result;
}

void printtree(int rounds, const treeoutcome& r, const std::optional<fs::path>& other)
{
    const treeplan& p = r.plan;
    const double pngs = static_cast<double>(p.pngs.size());
    std::printf("\nfont tree: %d font files in %zu folders, %zu glyph PNGs of %.0f bytes on average; fontconv "
                "recursing\n",
                p.files, p.folders, p.pngs.size(), static_cast<double>(p.pngbytes) / std::max(1.0, pngs));
    std::printf("fontconv with %d job%s; in place: fontconv_inplace, the same program writing each PNG in place "
                "with fopen; N jobs: fontconv with NOLVARCONV_JOBS=N\n",
                r.runners.front().jobs, r.runners.front().jobs == 1 ? "" : "s");
    if (other)
        std::printf("other: %s\n", otherpath(*other, kind::font).c_str());
    std::printf("medians of %d interleaved rounds; cpu is user+sys from wait4; seconds\n", rounds);
    std::printf("%-10s %28s   %28s\n", "", "------- new names --------", "------- replacing --------");
    std::printf("%-10s %8s %8s %10s   %8s %8s %10s %12s\n", "", "cpu", "wall", "cpu us/PNG", "cpu", "wall",
                "cpu us/PNG", "peak RSS MiB");
    for (const treerunner& runner : r.runners) {
        cost f = runner.fresh.mid(), a = runner.again.mid();
        std::printf("%-10s %8.3f %8.3f %10.1f   %8.3f %8.3f %10.1f %12.1f\n", runner.label.c_str(), f.cpu, f.wall,
                    1e6 * f.cpu / pngs, a.cpu, a.wall, 1e6 * a.cpu / pngs, runner.peakkb / 1024.0);
    }
    std::printf("fontconv against each, cpu: median of the rounds' ratios [quartiles], extra us per PNG\n");
    std::printf("%-10s %34s   %34s\n", "", "new names", "replacing");
    for (std::size_t j = 1; j < r.runners.size(); ++j) {
        const treerunner& runner = r.runners[j];
        std::printf("%-10s %25s %+7.1f us   %25s %+7.1f us\n", runner.label.c_str(), spread(runner.freshratio).c_str(),
                    median(runner.freshextra), spread(runner.againratio).c_str(), median(runner.againextra));
    }
}

std::vector<double> parsescales(const std::string& text)
{
    std::vector<double> scales;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (double s = std::atof(part.c_str()); s > 0)
            scales.push_back(s);
    return scales;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);  // a floor that died shows as missing figures
    std::vector<double> scales{0.25, 1, 4};
    std::vector<double> floorat{1};
    int rounds = 5;
    int treefiles = 64;
    int treerounds = 15;
    std::optional<fs::path> other;
    std::vector<int> jobcounts{1, 2, processors()};
    fs::path work = BENCH_WORKDIR;
    bool keep = false;
    double writeonly = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--scales" && i + 1 < argc)
            scales = parsescales(argv[++i]);
        else if (arg == "--floor-at" && i + 1 < argc)
            floorat = parsescales(argv[++i]);
        else if (arg == "--write" && i + 1 < argc)
            writeonly = std::atof(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (arg == "--font-tree" && i + 1 < argc)
            treefiles = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--tree-rounds" && i + 1 < argc)
            treerounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--other" && i + 1 < argc)
            other = fs::absolute(argv[++i]);
        else if (arg == "--jobs" && i + 1 < argc) {
            jobcounts.clear();
            for (double n : parsescales(argv[++i]))
                jobcounts.push_back(std::max(1, static_cast<int>(n)));
        } else if (arg == "--keep")
            keep = true;
        else if (arg == "--smoke") {
            scales = {0.01};
            floorat = {0.01};
            rounds = 1;
            treefiles = 9;  // two folders
            treerounds = 1;
        } else {
            std::fprintf(stderr, "usage: benchrun [--scales a,b,...] [--floor-at a,b,...] [--rounds n] "
                                 "[--work dir] [--font-tree files] [--tree-rounds n] [--other build] [--jobs a,b,...] [--keep] "
                                 "[--smoke] [--write scale]\n");
            return 2;
        }
    }
    // Each number of jobs once, in the order given.
    std::vector<int> distinct;
    for (int n : jobcounts)
        if (std::find(distinct.begin(), distinct.end(), n) == distinct.end())
            distinct.push_back(n);
    jobcounts = distinct.empty() ? std::vector<int>{1} : distinct;
    if (other) {
        for (int k = 0; k < kinds; ++k) {
            std::string program = otherpath(*other, static_cast<kind>(k));
            if (access(program.c_str(), X_OK) != 0) {
                std::fprintf(stderr, "benchrun: no program %s\n", program.c_str());
                return 2;
            }
        }
    }

    if (writeonly > 0) {
        shape made = writecorpus(writeonly, work);
        std::printf("%.1f Mpx written under %s\n", made.allpixels() / 1e6, work.c_str());
        return 0;
    }

    bool failed = false;
    std::map<double, outcome> results;
    for (double scale : scales) {
        bool withfloor = std::find(floorat.begin(), floorat.end(), scale) != floorat.end();
        outcome r = measure(scale, withfloor, rounds, work, other, jobcounts);
        failed = failed || r.failed;
        printscale(scale, rounds, r);
        printjobs(scale, r);
        if (other)
            printagainst(*other, r);
        results.emplace(scale, std::move(r));
        if (!keep)
            for (int k = 0; k < kinds; ++k)
                fs::remove_all(work / corpus::subdir(static_cast<kind>(k)));
    }

    if (!results.empty()) {
        std::printf("\ntime per megapixel (medians, ms/Mpx)\n");
        std::printf("%8s %8s %10s %10s %10s %10s\n", "scale", "Mpx", "tools cpu", "floor cpu", "tools wall",
                    "floor wall");
        for (const auto& [scale, r] : results) {
            double mpx = r.made.allpixels() / 1e6;
            cost t = r.byjobs.front().tools.mid(), f = r.floors.mid();
            std::printf("%8g %8.2f %10.2f %10.2f %10.2f %10.2f\n", scale, mpx, 1e3 * t.cpu / mpx, 1e3 * f.cpu / mpx,
                        1e3 * t.wall / mpx, 1e3 * f.wall / mpx);
        }
        if (results.count(1) && results.count(4)) {
            auto permpx = [&](double scale) {
                const outcome& r = results.at(scale);
                return r.byjobs.front().tools.mid().cpu / r.made.allpixels();
            };
            std::printf("tools cpu per Mpx, scale 4 against scale 1: %+.1f %%\n", 100 * (permpx(4) / permpx(1) - 1));
        }
        for (const auto& [scale, r] : results) {
            for (int k = 0; k < kinds; ++k)
                for (const jobsoutcome& j : r.byjobs)
                    std::printf("scale %g %s, %d job%s: peak RSS %.1f MiB = largest input %.2f MiB %+.1f MiB\n",
                                scale, toolname(static_cast<kind>(k)), j.jobs, j.jobs == 1 ? "" : "s",
                                j.peakkb[k] / 1024.0, r.made.largest[k] / mib,
                                j.peakkb[k] / 1024.0 - r.made.largest[k] / mib);
        }
    }
    if (treefiles > 0) {
        treeoutcome tree = measuretree(treefiles, treerounds, work, other, jobcounts);
        failed = failed || tree.failed;
        printtree(treerounds, tree, other);
        if (!keep)
            fs::remove_all(work / corpus::fonttreedir);
    }

    return failed ? 1 : 0;
}
