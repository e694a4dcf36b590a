// benchback: measures the way back, pngback over the converted corpus,
// against its floor.
//
//   benchback [--scale 0.1] [--rounds 3] [--jobs 1,2] [--work DIR] [--keep]
//
// The corpus is written and converted with the three converters once.  Its
// every PNG is also repainted: each pixel value v shown as the colour of
// v ^ 0x55 of the same palette, encoded as the converters encode (a file
// whose palette holds each of its colours at v ^ 0x55 too stays unchanged).  Then the
// rounds run, the order rotating from round to round:
//   - the floor, in this process: every asset file read from the tree and
//     every PNG read from its file and decoded to RGBA by libpng's
//     simplified API (png_image; once the PNGs as converted, once the
//     repainted ones), and, for the edited case, the new asset files
//     written plainly (fopen, fwrite, fclose) to a scratch folder;
//   - pngback over the converted tree with nothing edited (it must write
//     nothing), and over a copy whose PNGs are all repainted (it must write
//     every file), once for each number of jobs (NOLVARCONV_JOBS).
// The copy is made afresh before each edited run, outside the timing.
// Before the rounds, one untimed run of each kind checks the console's last
// line and that every asset file written holds exactly the repainted pixels
// and every other byte as before.
//
// The goals, side by side: with one job, nothing edited within 1.15 of the
// floor's processor time and all edited within 1.25 of the floor of the
// repainted PNGs plus the writing; with two jobs on two processors, at most
// 0.6 of one job's time on the clock.  The exit status is 1 only when pngback fails or its files are wrong; the
// figures are never judged here.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "childprocess.h"
#include "clocks.h"
#include "colortables.h"
#include "corpus.h"
#include "palette.h"
#include "pngencode.h"
#include "pngread.h"

namespace {

namespace fs = std::filesystem;
using corpus::kind;

// One asset file of the corpus: its bytes before and after pngback puts the
// repainted PNGs back, and its PNGs (relative names, as converted and as
// repainted).
struct assetcase {
    std::string name;
    std::string before;
    std::string after;
    std::vector<std::string> pngnames;
    std::vector<std::string> converted;
    std::vector<std::string> repainted;
    std::vector<pngio::decodelimits> limits;  // each bitmap's size
};

struct corpusplan {
    std::vector<assetcase> files;
    std::size_t bitmaps = 0;
    double pixels = 0;
    std::size_t pngbytes = 0;
};

std::string readwhole(const fs::path& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

void writeorexit(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    if (!assetwriter::writefile(path.string(), bytes)) {
        std::fprintf(stderr, "benchback: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

bitmap asbitmap(const assetwriter::storedbitmap& stored)
{
    bitmap image;
    image.width = stored.width;
    image.height = stored.height;
    image.stride = (stored.width + 3) & ~3u;
    image.flags = stored.flags;
    image.paletteIndex = stored.paletteIndex.value_or(-1);
    const std::size_t size = std::size_t{image.stride} * image.height;
    image.pixels.reset(new std::uint8_t[std::max<std::size_t>(size, 1)]());
    std::copy_n(stored.pixels.begin(), std::min(size, stored.pixels.size()), image.pixels.get());
    return image;
}

constexpr std::uint8_t repaint(std::uint8_t v) { return static_cast<std::uint8_t>(v ^ 0x55); }

// The bitmap with every pixel repainted, in place: the index pngback must
// give each pixel whose PNG shows the colour of repaint(v).  It keeps v where
// that colour is v's own, else takes the lowest index of the colour.
void expectrepainted(assetwriter::storedbitmap& stored, const std::uint8_t colours[256][4])
{
    std::uint8_t expected[256];
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t* wanted = colours[repaint(static_cast<std::uint8_t>(v))];
        expected[v] = static_cast<std::uint8_t>(v);
        if (std::equal(wanted, wanted + 4, colours[v]))
            continue;
        for (int i = 0; i < 256; ++i)
            if (std::equal(wanted, wanted + 4, colours[i])) {
                expected[v] = static_cast<std::uint8_t>(i);
                break;
            }
    }
    const std::uint32_t stride = (stored.width + 3) & ~3u;
    for (std::uint32_t y = 0; y < stored.height; ++y)
        for (std::uint32_t x = 0; x < stored.width; ++x) {
            std::uint8_t& v = stored.pixels[std::size_t{y} * stride + x];
            v = expected[v];
        }
}

// Writes the corpus under root and converts it; returns what the rounds
// need.
corpusplan prepare(double scale, const fs::path& root)
{
    fs::remove_all(root);
    corpusplan plan;
    std::vector<corpus::file> items;
    corpus::generate(scale, [&](const corpus::file& item) {
        writeorexit(root / item.name, corpus::filebytes(item));
        items.push_back(item);
    });
    childsetup quiet;
    quiet.err = STDERR_FILENO;
    const std::vector<std::vector<std::string>> converters = {
        {FONTCONV_PATH, (root / corpus::subdir(kind::font)).string(), "n"},
        {PICTCONV_PATH, (root / corpus::subdir(kind::picture)).string(), corpus::setname(kind::picture), "n"},
        {PACKCONV_PATH, (root / corpus::subdir(kind::pack)).string(), corpus::setname(kind::pack), "n"},
    };
    for (const auto& command : converters)
        if (runcaptured(command, quiet).status != 0) {
            std::fprintf(stderr, "benchback: %s failed\n", command[0].c_str());
            std::exit(1);
        }

    for (corpus::file& item : items) {
        assetcase file;
        file.name = item.name;
        file.before = corpus::filebytes(item);
        const char* setName = corpus::setname(item.type);
        for (std::size_t i = 0; i < item.bitmaps.size(); ++i) {
            assetwriter::storedbitmap& stored = item.bitmaps[i];
            const std::string png = corpus::outputname(item, i);
            if (!fs::exists(root / png))
                continue;  // a bitmap the converters refuse: pngback leaves it
            bitmap image = asbitmap(stored);
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    std::uint8_t& v = image.pixels[std::size_t{y} * image.stride + x];
                    v = repaint(v);
                }
            encodedpng encoded;
            encodepng(image, setName, encoded);
            if (!encoded.whole) {
                std::fprintf(stderr, "benchback: %s cannot be repainted\n", png.c_str());
                std::exit(1);
            }
            std::uint8_t colours[256][4];
            indexcolours(*encoded.found.pal, encoded.flags, colours);
            expectrepainted(stored, colours);

            file.pngnames.push_back(png);
            file.converted.push_back(readwhole(root / png));
            file.repainted.emplace_back(reinterpret_cast<const char*>(encoded.bytes.data()), encoded.bytes.size());
            pngio::decodelimits limits;
            limits.maxwidth = stored.width;
            limits.maxheight = stored.height;
            file.limits.push_back(limits);
            ++plan.bitmaps;
            plan.pixels += static_cast<double>(stored.width) * stored.height;
            plan.pngbytes += file.converted.back().size();
        }
        file.after = corpus::filebytes(item);
        plan.files.push_back(std::move(file));
    }
    return plan;
}

// The copy whose PNGs are all repainted, made afresh.
void writeedited(const corpusplan& plan, const fs::path& root)
{
    fs::remove_all(root);
    for (const assetcase& file : plan.files) {
        writeorexit(root / file.name, file.before);
        for (std::size_t i = 0; i < file.pngnames.size(); ++i)
            writeorexit(root / file.pngnames[i], file.repainted[i]);
    }
}

// The floor's reading and decoding: every asset file read from the tree,
// every PNG of the tree read and decoded by libpng's simplified API.  False
// when a PNG does not decode.  A function of its own so that a profiler can
// count it alone.
bool decodeall(const corpusplan& plan, const fs::path& root)
{
    bool ok = true;
    std::vector<unsigned char> pixels;
    for (const assetcase& file : plan.files) {
        const std::string bytes = readwhole(root / file.name);
        ok = ok && bytes.size() == file.before.size();
        for (const std::string& name : file.pngnames) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, (root / name).c_str())) {
                ok = false;
                continue;
            }
            image.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0 && ok;
            png_image_free(&image);
        }
    }
    return ok;
}

// The floor's writing: every new asset file written plainly.
bool writeall(const corpusplan& plan, const fs::path& scratch)
{
    bool ok = true;
    std::size_t n = 0;
    for (const assetcase& file : plan.files) {
        const fs::path path = scratch / ("asset" + std::to_string(n++));
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ok = ok && out && std::fwrite(file.after.data(), 1, file.after.size(), out) == file.after.size();
        ok = out && std::fclose(out) == 0 && ok;
    }
    return ok;
}

std::vector<std::string> pngbackcommand(const fs::path& root)
{
    // Fonts take Shell whatever the set, as the corpus converted them.
    return {PNGBACK_PATH, "--set", corpus::setname(kind::picture), "-r", root.string()};
}

void setjobs(int jobs) { setenv("NOLVARCONV_JOBS", std::to_string(jobs).c_str(), 1); }

std::string lastline(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const std::size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// The untimed runs that check what pngback does: nothing written over the
// converted tree, every file written right over the repainted copy.
bool check(const corpusplan& plan, const fs::path& plain, const fs::path& edited)
{
    childsetup setup;
    setup.err = STDERR_FILENO;
    const std::string files = std::to_string(plan.files.size());
    bool ok = true;
    captured unedited = runcaptured(pngbackcommand(plain), setup);
    if (unedited.status != 0 || lastline(unedited.out) != "0 files written, " + files + " unchanged, 0 failed") {
        std::fprintf(stderr, "benchback: nothing edited, status %d: %s\n", unedited.status,
                     lastline(unedited.out).c_str());
        ok = false;
    }
    for (const assetcase& file : plan.files)
        if (readwhole(plain / file.name) != file.before) {
            std::fprintf(stderr, "benchback: %s changed though nothing was edited\n", file.name.c_str());
            ok = false;
        }
    // A file whose every repainted colour is its old one (a palette holding
    // a colour at v and at v ^ 0x55) is rightly left unchanged.
    std::size_t changing = 0;
    for (const assetcase& file : plan.files)
        changing += file.after != file.before;
    const std::string expected = std::to_string(changing) + (changing == 1 ? " file written, " : " files written, ") +
                                 std::to_string(plan.files.size() - changing) + " unchanged, 0 failed";
    writeedited(plan, edited);
    captured all = runcaptured(pngbackcommand(edited), setup);
    if (all.status != 0 || lastline(all.out) != expected) {
        std::fprintf(stderr, "benchback: all edited, status %d: %s\n", all.status, lastline(all.out).c_str());
        ok = false;
    }
    int wrong = 0;
    for (const assetcase& file : plan.files)
        if (readwhole(edited / file.name) != file.after && wrong++ == 0)
            std::fprintf(stderr, "benchback: %s does not hold the repainted pixels\n", file.name.c_str());
    return ok && wrong == 0;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

struct samples {
    std::vector<double> wall, cpu;
    void add(const cost& c)
    {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    cost mid() const { return {median(wall), median(cpu)}; }
};

struct runner {
    std::string label;
    int jobs = 0;       // 0: a floor
    bool edited = false;
    samples time;
    long peakkb = 0;
    // Against its floor of the same round (cpu): the load of a shared
    // machine drifts less within a round than across rounds.
    std::vector<double> paired;
};

std::vector<int> parsejobs(const std::string& text)
{
    std::vector<int> jobs;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (int n = std::atoi(part.c_str()); n > 0 && std::find(jobs.begin(), jobs.end(), n) == jobs.end())
            jobs.push_back(n);
    return jobs.empty() ? std::vector<int>{1} : jobs;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    double scale = 0.1;
    int rounds = 3;
    std::vector<int> jobcounts{1, 2};
    fs::path work = BENCH_WORKDIR;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc)
            scale = std::max(0.001, std::atof(argv[++i]));
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--jobs" && i + 1 < argc)
            jobcounts = parsejobs(argv[++i]);
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (arg == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: benchback [--scale s] [--rounds n] [--jobs a,b,...] [--work dir] [--keep]\n");
            return 2;
        }
    }
    const fs::path plain = work / "converted";
    const fs::path edited = work / "repainted";
    const fs::path scratch = work / "floorwrites";

    std::printf("scale %g: writing and converting the corpus under %s\n", scale, plain.c_str());
    std::fflush(stdout);
    const corpusplan plan = prepare(scale, plain);
    bool failed = !check(plan, plain, edited);

    // The floors first, then pngback nothing edited and all edited by number
    // of jobs.
    std::vector<runner> runners;
    runners.push_back({"floor: read, decode", 0, false, {}, 0, {}});
    runners.push_back({"floor: read, decode repainted", 0, true, {}, 0, {}});
    runners.push_back({"floor: write the files", 0, true, {}, 0, {}});
    for (int jobs : jobcounts) {
        runners.push_back({"pngback, nothing edited", jobs, false, {}, 0, {}});
        runners.push_back({"pngback, all edited", jobs, true, {}, 0, {}});
    }
    const int n = static_cast<int>(runners.size());
    childsetup setup;
    setup.err = STDERR_FILENO;
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step < n; ++step) {
            runner& r = runners[(step + round) % n];
            if (r.jobs == 0) {
                if (r.edited && r.label != "floor: write the files")
                    writeedited(plan, edited);
                fs::remove_all(scratch);
                fs::create_directories(scratch);
                sync();
                stopwatch watch;
                const bool ok = r.label == "floor: write the files" ? writeall(plan, scratch)
                                                                    : decodeall(plan, r.edited ? edited : plain);
                r.time.add(watch.elapsed());
                if (!ok) {
                    std::fprintf(stderr, "benchback: the %s failed\n", r.label.c_str());
                    failed = true;
                }
                continue;
            }
            if (r.edited)
                writeedited(plan, edited);
            // The copy's pages reach the disk before the run, not during it.
            sync();
            setjobs(r.jobs);
            const measured run = runmeasured(SPAWNMETER_PATH, pngbackcommand(r.edited ? edited : plain), setup);
            if (run.status != 0) {
                std::fprintf(stderr, "benchback: pngback ended with status %d\n", run.status);
                failed = true;
            }
            r.time.add(run.time);
            r.peakkb = std::max(r.peakkb, run.maxrsskb);
        }
        const double floorplain = runners[0].time.cpu.back();
        const double flooredited = runners[1].time.cpu.back() + runners[2].time.cpu.back();
        for (runner& r : runners)
            if (r.jobs > 0)
                r.paired.push_back(r.time.cpu.back() / (r.edited ? flooredited : floorplain));
    }

    std::printf("\nscale %g: %zu asset files, %zu bitmaps, %.2f Mpx, %.1f MiB of PNGs\n", scale, plan.files.size(),
                plan.bitmaps, plan.pixels / 1e6, static_cast<double>(plan.pngbytes) / (1024.0 * 1024.0));
    std::printf("medians of %d interleaved rounds; seconds; cpu is user+sys\n", rounds);
    std::printf("%-32s %5s %8s %8s %12s\n", "", "jobs", "cpu", "wall", "peak RSS MiB");
    for (const runner& r : runners) {
        const cost c = r.time.mid();
        std::printf("%-32s %5s %8.3f %8.3f %12s\n", r.label.c_str(), r.jobs ? std::to_string(r.jobs).c_str() : "",
                    c.cpu, c.wall, r.jobs ? std::to_string(r.peakkb / 1024).c_str() : "");
    }
    const cost floorplain = runners[0].time.mid();
    const cost floorrepainted = runners[1].time.mid();
    const cost floorwrite = runners[2].time.mid();
    const cost flooredited{floorrepainted.wall + floorwrite.wall, floorrepainted.cpu + floorwrite.cpu};
    std::printf("\nagainst the floor (goals with one job: nothing edited within 1.15 of it, all edited within 1.25)\n");
    std::printf("%-32s %5s %10s %10s %10s %10s %22s\n", "", "jobs", "floor cpu", "cpu ratio", "floor wall",
                "wall ratio", "rounds' cpu ratio");
    for (const runner& r : runners) {
        if (r.jobs == 0)
            continue;
        const cost c = r.time.mid();
        const cost f = r.edited ? flooredited : floorplain;
        char rounds[64];
        std::snprintf(rounds, sizeof rounds, "%.3f [%.3f %.3f]", median(r.paired), quantile(r.paired, 0.25),
                      quantile(r.paired, 0.75));
        std::printf("%-32s %5d %10.3f %10.3f %10.3f %10.3f %22s\n", r.label.c_str(), r.jobs, f.cpu, c.cpu / f.cpu,
                    f.wall, c.wall / f.wall, rounds);
    }
    std::printf("(the floor of all edited: the repainted PNGs decoded and the asset files read, plus the files "
                "written; the rounds' ratio: median [quartiles] of each round's cpu against that round's floor)\n");
    // The time on the clock against one job's, where one job was measured.
    const runner* single[2] = {nullptr, nullptr};
    for (const runner& r : runners)
        if (r.jobs == 1)
            single[r.edited ? 1 : 0] = &r;
    if (single[0] && single[1]) {
        std::printf("\nagainst one job, on the clock (goal: two jobs within 0.6 of one on two processors; %u here)\n",
                    static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
        std::printf("%-32s %5s %10s\n", "", "jobs", "wall ratio");
        for (const runner& r : runners)
            if (r.jobs > 1)
                std::printf("%-32s %5d %10.3f\n", r.label.c_str(), r.jobs,
                            r.time.mid().wall / single[r.edited ? 1 : 0]->time.mid().wall);
    }
    if (!keep)
        fs::remove_all(work);
    return failed ? 1 : 0;
}
