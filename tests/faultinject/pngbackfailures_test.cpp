// pngback where memory or the file system fails at chosen points (the fault
// build of pngback, see faultseam.cpp), in every build: what the broader
// sweep of the sanitizer build would let pass as long as nothing is lost.
//
//  - memory running out at any allocation of a run over an asset file
//    whose second PNG is damaged: the file is never written (its other
//    edit must not go in, whatever fails while the damage is described),
//    and a file whose records find no memory is said to be out of memory,
//    never refused as the converters refuse a bad file;
//  - a folder entry whose kind cannot be learnt: the folder is reported
//    and counted failed, not passed over in silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "runtool.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace assetwriter;

const char* const pngbackfault = PNGBACK_FAULT_PATH;

std::uint8_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 5 + y * 11 + 1); }
std::uint8_t repainted(std::uint32_t x, std::uint32_t y)
{
    return (x + y) % 4 == 0 ? static_cast<std::uint8_t>(ramp(x, y) + 40) : ramp(x, y);
}

struct faultrun {
    toolrun run;
    std::string errors;
    std::vector<std::pair<unsigned long, std::string>> calls;  // number, detail
    unsigned long count = 0;
};

faultrun runwith(const tempdir& root, const std::vector<std::string>& args, const char* only,
                 const std::string& failing, const char* error = "")
{
    const std::string report = root.str() + "/../" + root.path().filename().string() + ".report";
    const std::string errfile = root.str() + "/../" + root.path().filename().string() + ".err";
    faultrun result;
    {
        environment name("FAULT_ONLY", only);
        environment at("FAULT_FAIL_AT", failing);
        environment errno_("FAULT_ERRNO", error);
        environment count("FAULT_COUNT_FILE", report);
        environment trace("FAULT_TRACE", "1");
        result.run = runtool(pngbackfault, args, root.str(), errfile);
    }
    result.errors = readbytes(errfile);
    std::istringstream lines(readbytes(report));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, name, site, detail;
        unsigned long number = 0;
        words >> word >> number >> name >> site;
        std::getline(words >> std::ws, detail);
        if (word == "calls")
            result.count = number;
        else if (word == "call")
            result.calls.emplace_back(number, detail);
    }
    fs::remove(report);
    fs::remove(errfile);
    return result;
}

// t/p.pba, an array of two records, the first one's PNG repainted.
void editedtree(const tempdir& root, std::string& old)
{
    const storedbitmap a = makebitmap(5, 3, ramp, BMA_TRANSPARENT);
    const storedbitmap a2 = makebitmap(5, 3, repainted, BMA_TRANSPARENT);
    const storedbitmap b = makebitmap(9, 4, ramp, BMA_TRANSLUCENT);
    root.write("t/p.pba", pbmastream({pbmprecord(a2), pbmprecord(b)}));
    ASSERT_EQ(runtool(packconvpath, {"t", "Shell", "n"}, root.str()).status, 0);
    old = pbmastream({pbmprecord(a), pbmprecord(b)});
    root.write("t/p.pba", old);
}

// The same, the second record's PNG cut short.
void damagedtree(const tempdir& root, std::string& old)
{
    editedtree(root, old);
    const std::string png = readbytes(root.path() / "t/p.pba.001.png");
    root.write("t/p.pba.001.png", png.substr(0, png.size() - 20));
}

TEST(pngbackfailures, memoryrunningoutneverwritesafilewithadamagedpng)
{
    tempdir first;
    std::string old;
    damagedtree(first, old);
    const faultrun clean = runwith(first, {"t"}, "new", "");
    ASSERT_EQ(clean.run.status, 1) << clean.errors;
    ASSERT_GT(clean.count, 10u);

    bool recordsranout = false;
    for (unsigned long n = 1; n <= clean.count; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        tempdir root;
        damagedtree(root, old);
        const faultrun r = runwith(root, {"t"}, "new", std::to_string(n));
        EXPECT_EQ(r.run.status, 1) << r.errors;
        EXPECT_TRUE(readbytes(root.path() / "t/p.pba") == old) << r.run.out << r.errors;
        EXPECT_EQ(r.errors.find("refuse"), std::string::npos) << r.errors;
        if (r.errors.find("pngback: out of memory\n") == std::string::npos) {
            EXPECT_NE(r.run.out.find("t/p.pba: not written\n"), std::string::npos) << r.run.out << r.errors;
        }
        recordsranout = recordsranout || r.errors.find("t/p.pba: cannot be read (out of memory)") != std::string::npos;
    }
    EXPECT_TRUE(recordsranout);
}

// The kind of an entry is asked of the system for a link (a file system
// that does not say what its entries are asks for every one).
TEST(pngbackfailures, anentrywhosekindcannotbelearntfailsitsfolder)
{
    for (const char* error : {"EIO", "ENOMEM"}) {
        SCOPED_TRACE(error);
        tempdir root;
        std::string old;
        damagedtree(root, old);
        fs::remove(root.path() / "t/p.pba.001.png");
        fs::create_symlink("p.pba", root.path() / "t/notes");
        const faultrun clean = runwith(root, {"t"}, "fstatat", "");
        ASSERT_EQ(clean.run.status, 0) << clean.errors;
        unsigned long look = 0;
        for (const auto& [number, detail] : clean.calls)
            if (look == 0 && detail == "notes")
                look = number;
        ASSERT_NE(look, 0u);

        tempdir again;
        damagedtree(again, old);
        fs::remove(again.path() / "t/p.pba.001.png");
        fs::create_symlink("p.pba", again.path() / "t/notes");
        const faultrun r = runwith(again, {"t"}, "fstatat", std::to_string(look), error);
        EXPECT_EQ(r.run.status, 1);
        EXPECT_NE(r.errors.find("pngback: t: cannot be listed"), std::string::npos) << r.errors;
        EXPECT_NE(r.run.out.find(", 1 failed\n"), std::string::npos) << r.run.out;
    }
}

// The output folder is told apart from the PATHs by the identities of the
// folders: when one of them cannot be learnt (the current folder, where the
// output folder is still to be made, or the PATH), nothing is written.
TEST(pngbackfailures, anoutputfolderthatcannotbetoldapartwritesnothing)
{
    for (const char* looked : {".", "t"}) {
        SCOPED_TRACE(looked);
        tempdir first;
        std::string old;
        editedtree(first, old);
        const faultrun clean = runwith(first, {"-o", "mod", "t"}, "open", "");
        ASSERT_EQ(clean.run.status, 0) << clean.errors;
        ASSERT_TRUE(fs::exists(first.path() / "mod/t/p.pba"));
        unsigned long look = 0;
        for (const auto& [number, detail] : clean.calls)
            if (look == 0 && detail == looked)
                look = number;
        ASSERT_NE(look, 0u);

        tempdir root;
        editedtree(root, old);
        const faultrun r = runwith(root, {"-o", "mod", "t"}, "open", std::to_string(look), "EIO");
        EXPECT_EQ(r.run.status, 1);
        EXPECT_NE(r.errors.find("pngback: the output folder 'mod' cannot be told apart from the PATH"),
                  std::string::npos)
            << r.errors;
        EXPECT_FALSE(fs::exists(root.path() / "mod"));
        EXPECT_EQ(readbytes(root.path() / "t/p.pba"), old);
    }
}

}  // namespace
