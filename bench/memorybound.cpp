// benchmemory: the tools' peak memory against the number of encoding jobs,
// where the bound of the work in flight is tested hardest: a folder of many
// tiny glyphs (where each bitmap's job, not its pixels, is what a queue of
// them costs) and a folder of large pictures of noise (where the pixels and
// the PNGs are).
//
//   benchmemory [--glyphs 68000] [--pictures 16] [--jobs 1,2,16,1024]
//               [--work DIR] [--keep]
//
// Each tree is written once under DIR; each number of jobs (NOLVARCONV_JOBS)
// then converts it once, its earlier PNGs removed first, and the tool's
// peak resident memory is printed beside the peak of a run over an empty
// folder (what the program itself takes) and the largest input.  The
// figures are never judged here; the exit status is 1 only when a tool
// fails or a run's PNGs differ from one job's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assetwriter.h"
#include "bitmap.h"
#include "childprocess.h"
#include "rng.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

struct options {
    unsigned glyphs = 68000;
    unsigned pictures = 16;
    std::vector<std::string> jobs{"1", "2", "16", "1024"};
    fs::path work = "benchmemory-work";
    bool keep = false;
};

options parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--glyphs") {
            o.glyphs = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
            ++i;
        } else if (arg == "--pictures") {
            o.pictures = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
            ++i;
        } else if (arg == "--jobs") {
            o.jobs.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                o.jobs.push_back(item);
            ++i;
        } else if (arg == "--work") {
            o.work = value;
            ++i;
        } else if (arg == "--keep") {
            o.keep = true;
        } else {
            std::fprintf(stderr, "benchmemory: unknown option %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return o;
}

// Glyphs of 3 to 18 by 5 to 20 pixels, 1,000 to a font file, all the files
// in one folder.  Returns the largest file's size.
std::size_t writeglyphs(const fs::path& dir, unsigned count)
{
    rng random(0x61797068);
    std::size_t largest = 0;
    for (unsigned file = 0; file * 1000 < count; ++file) {
        std::vector<std::string> records;
        for (unsigned g = file * 1000; g < count && g < (file + 1) * 1000; ++g) {
            const auto w = static_cast<std::uint32_t>(3 + random.range(0, 15));
            const auto h = static_cast<std::uint32_t>(5 + random.range(0, 15));
            const std::uint32_t seed = g;
            records.push_back(pbmprecord(makebitmap(
                w, h,
                [seed](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 3 + seed) % 5 ? 0 : 1 + seed % 9; },
                BMA_TRANSPARENT, -1)));
        }
        const std::string bytes = fontfilebytes(pbmastream(records));
        largest = std::max(largest, bytes.size());
        writefile((dir / ("font" + std::to_string(file) + ".pft")).string(), bytes);
    }
    return largest;
}

// Pictures of 2048 x 2048 pixels of noise, which deflate cannot shrink: each
// PNG about as large as its bitmap.  Returns the largest file's size.
std::size_t writepictures(const fs::path& dir, unsigned count)
{
    std::size_t largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        rng random(0x70696374 + i);
        std::vector<std::uint8_t> pixels(std::size_t{2048} * 2048);
        for (std::uint8_t& v : pixels)
            v = static_cast<std::uint8_t>(random.range(0, 255));
        const std::string bytes = pbmprecord(makebitmap(
            2048, 2048, [&](std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * 2048 + x]; }, 0, 506));
        largest = std::max(largest, bytes.size());
        writefile((dir / ("picture" + std::to_string(i) + ".bmp")).string(), bytes);
    }
    return largest;
}

void removepngs(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png")
            fs::remove(entry.path());
}

// The PNGs of the folder, by name, as one text to compare.
std::string pngsof(const fs::path& dir)
{
    std::map<std::string, std::string> pngs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".png") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            pngs[entry.path().filename().string()] = bytes.str();
        }
    std::string all;
    for (const auto& [name, bytes] : pngs)
        all += name + '\0' + bytes;
    return all;
}

struct treecase {
    const char* name;
    const char* program;
    std::vector<std::string> args;  // after the folder
    fs::path dir;
    std::size_t largest = 0;
};

bool measure(const treecase& tree, const options& o, const fs::path& empty)
{
    childsetup setup;
    setenv("NOLVARCONV_JOBS", "1", 1);
    std::vector<std::string> base{tree.program, empty.string()};
    base.insert(base.end(), tree.args.begin(), tree.args.end());
    const measured idle = runmeasured(SPAWNMETER_PATH, base, setup);
    std::printf("\n%s: peak of a run over an empty folder %.1f MiB, largest input %.2f MiB\n", tree.name,
                idle.maxrsskb / 1024.0, tree.largest / (1024.0 * 1024.0));
    std::printf("%8s %12s %16s %10s\n", "jobs", "peak MiB", "above empty MiB", "wall s");
    bool ok = idle.status == 0;
    std::string reference;
    for (const std::string& jobs : o.jobs) {
        removepngs(tree.dir);
        setenv("NOLVARCONV_JOBS", jobs.c_str(), 1);
        std::vector<std::string> command{tree.program, tree.dir.string()};
        command.insert(command.end(), tree.args.begin(), tree.args.end());
        const measured run = runmeasured(SPAWNMETER_PATH, command, setup);
        std::printf("%8s %12.1f %16.1f %10.2f\n", jobs.c_str(), run.maxrsskb / 1024.0,
                    (run.maxrsskb - idle.maxrsskb) / 1024.0, run.time.wall);
        std::fflush(stdout);
        const std::string pngs = pngsof(tree.dir);
        if (reference.empty())
            reference = pngs;
        if (run.status != 0 || pngs != reference) {
            std::fprintf(stderr, "benchmemory: %s with %s jobs: status %d, PNGs %s\n", tree.name, jobs.c_str(),
                         run.status, pngs == reference ? "the same" : "differ from the first run's");
            ok = false;
        }
    }
    unsetenv("NOLVARCONV_JOBS");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const options o = parse(argc, argv);
    fs::remove_all(o.work);
    const fs::path empty = o.work / "empty";
    fs::create_directories(empty);
    treecase glyphs{"fontconv, many small glyphs in one folder", FONTCONV_PATH, {"n"}, o.work / "glyphs"};
    treecase pictures{"pictconv, large pictures of noise", PICTCONV_PATH, {"Shell", "n"}, o.work / "pictures"};
    fs::create_directories(glyphs.dir);
    fs::create_directories(pictures.dir);
    glyphs.largest = writeglyphs(glyphs.dir, o.glyphs);
    pictures.largest = writepictures(pictures.dir, o.pictures);
    std::printf("%u glyphs, %u pictures of 2048 x 2048; %u processors\n", o.glyphs, o.pictures,
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    bool ok = true;
    for (const treecase* tree : {&glyphs, &pictures})
        ok = measure(*tree, o, empty) && ok;
    if (!o.keep)
        fs::remove_all(o.work);
    return ok ? 0 : 1;
}
