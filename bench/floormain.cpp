// benchfloor: encodes the corpus's bitmaps in memory with the tools' PNG
// settings and reports what that costs, per kind of file.
//
//   benchfloor <scale>                  one pass, one line of figures
//   benchfloor <scale> --serve [DIR]    one pass per line read on standard
//                                       input ("run", or "check" to also
//                                       compare every PNG with the tools'
//                                       output under DIR), until "quit"
//
// Figures line: for each kind (font, picture, pack) wall and cpu seconds,
// then the PNG bytes made and the number of PNGs that differ from DIR's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "clocks.h"
#include "corpus.h"
#include "floor.h"

namespace {

struct preparedfile {
    corpus::kind type;
    std::vector<floorpng::prepared> bitmaps;
    std::vector<std::string> outputs;
};

struct pass {
    cost bykind[corpus::kindcount];
    std::size_t bytes = 0;
    int failures = 0;
};

// The timed work, kept in a function of its own so that a profiler can
// count it alone (callgrind --toggle-collect=*encodeall*).
pass encodeall(const std::vector<preparedfile>& files)
{
    pass result;
    std::vector<std::uint8_t> out;
    for (int k = 0; k < corpus::kindcount; ++k) {
        stopwatch watch;
        for (const preparedfile& item : files) {
            if (static_cast<int>(item.type) != k)
                continue;
            for (const floorpng::prepared& image : item.bitmaps) {
                if (!floorpng::encode(image, out))
                    ++result.failures;
                result.bytes += out.size();
            }
        }
        result.bykind[k] = watch.elapsed();
    }
    return result;
}

// Untimed: encodes again and counts the PNGs that differ from the files
// the tools wrote under root.
int compare(const std::vector<preparedfile>& files, const std::string& root)
{
    int differ = 0;
    std::vector<std::uint8_t> out;
    for (const preparedfile& item : files) {
        for (std::size_t i = 0; i < item.bitmaps.size(); ++i) {
            floorpng::encode(item.bitmaps[i], out);
            std::ifstream in(root + "/" + item.outputs[i], std::ios::binary);
            std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (written != out) {
                if (differ == 0)
                    std::fprintf(stderr, "benchfloor: %s differs from the floor's encoding\n", item.outputs[i].c_str());
                ++differ;
            }
        }
    }
    return differ;
}

void report(const pass& result, int differ)
{
    for (const cost& c : result.bykind)
        std::printf("%.6f %.6f ", c.wall, c.cpu);
    std::printf("%zu %d\n", result.bytes, differ + result.failures);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: benchfloor <scale> [--serve [DIR]]\n");
        return 2;
    }
    double scale = std::atof(argv[1]);
    bool serve = argc >= 3 && std::string(argv[2]) == "--serve";
    std::string root = argc >= 4 ? argv[3] : "";

    std::vector<preparedfile> files;
    corpus::generate(scale, [&](const corpus::file& item) {
        preparedfile ready{item.type, {}, {}};
        for (std::size_t i = 0; i < item.bitmaps.size(); ++i) {
            ready.bitmaps.push_back(floorpng::prepare(item.bitmaps[i], corpus::setname(item.type)));
            ready.outputs.push_back(corpus::outputname(item, i));
        }
        files.push_back(std::move(ready));
    });

    if (!serve) {
        report(encodeall(files), 0);
        return 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string command;
    while (std::getline(std::cin, command) && command != "quit") {
        pass result = encodeall(files);
        report(result, command == "check" && !root.empty() ? compare(files, root) : 0);
    }
    return 0;
}
