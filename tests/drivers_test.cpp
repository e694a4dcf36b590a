// The per-file drivers called directly, for paths the walk cannot produce and
// for allocations that fail.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>

#include "allocwatch.h"
#include "consolecapture.h"
#include "convertarray.h"
#include "convertbitmap.h"
#include "convertfont.h"
#include "e2e.h"
#include "tempdir.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count, which its allocator keeps in place of the C library's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace assetwriter;

std::string capture(void (*call)(const std::string&, const std::string&), const std::string& dir,
                    const std::string& name)
{
    return stdoutof([&] { call(dir, name); });
}

const char* shell = "Shell";

void font(const std::string& dir, const std::string& name) { convertfont(dir.c_str(), name.c_str()); }
void pack(const std::string& dir, const std::string& name) { convertarray(dir.c_str(), name.c_str(), shell); }
void pict(const std::string& dir, const std::string& name) { convertbitmap(dir.c_str(), name.c_str(), shell); }

TEST(drivers, inputpathbeyondtheboundisnotopened)
{
    // A cut path could name another file: it is reported as unopenable.
    tempdir root;
    root.write("x.bmp", pbmprecord(makebitmap(2, 2, [](std::uint32_t, std::uint32_t) { return 1; })));
    std::string dir = root.str();
    std::string name = std::string(1000 - dir.size(), 'n') + "x.bmp";
    std::string cut = (dir + "\\" + name).substr(0, 999);
    std::string expected = "unable to open " + cut + " (rb)!\nunable to load " + cut + "!\n";
    EXPECT_EQ(capture(font, dir, name), expected);
    EXPECT_EQ(capture(pack, dir, name), expected);
    EXPECT_EQ(capture(pict, dir, name), expected);
}

TEST(drivers, inputpathofexactly999charactersisusedwhole)
{
    tempdir root;
    std::string rel;
    std::string dir = root.str();
    while (dir.size() + 1 + 200 < 999 - 20) {
        std::string part(200, 'p');
        if (!rel.empty())
            rel += '/';
        rel += part;
        dir += '\\';
        dir += part;
    }
    std::string name(999 - dir.size() - 1 - 4, 'f');
    name += ".pba";
    ASSERT_EQ(dir.size() + 1 + name.size(), 999u);
    storedbitmap dot = makebitmap(1, 1, [](std::uint32_t, std::uint32_t) { return 3; });
    root.write(rel + "/" + name, pbmastream({pbmprecord(dot)}));

    std::string input = dir + "\\" + name;
    std::string output = input + ".000.png";
    std::string cutoutput = output.substr(0, 999);
    // The input path fits; the output name does not, and is never written under a cut name.
    EXPECT_EQ(capture(pack, dir, name), "processing " + input + "\nattempting to write " + cutoutput +
                                            "\nunable to open " + cutoutput + " (w+b)!\n");
    EXPECT_EQ(treefiles(root.str()), (std::set<std::string>{rel + "/" + name}));
}

// The bytes this process holds on its heap.
std::size_t heapinuse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// An array whose storage cannot grow (realloc itself failing for want of
// memory) ends its file with "unable to load", writes nothing, and hands
// back every record read before: a hundred such files leave the heap as it
// was (and the sanitizer build checks that nothing leaked).
TEST(drivers, arraystoragethatcannotgrowisunabletoloadandleaksnothing)
{
    const struct {
        void (*call)(const std::string&, const std::string&);
        const char* name;
        std::uint32_t records;
        std::size_t grown;  // storage allocations that succeed: the first is the array's own
    } cases[] = {
        {pack, "a.pba", 9, 1},   // the growth from 8 slots fails at the 8th record
        {font, "f.pft", 20, 2},  // the growth from 16 slots fails at the 16th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tempdir root;
        std::vector<std::string> records;
        for (std::uint32_t i = 0; i < c.records; ++i)
            records.push_back(pbmprecord(
                makebitmap(4, 3, [i](std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x + i); })));
        const std::string stream = pbmastream(records);
        root.write(c.name, std::string(c.name).ends_with(".pft") ? fontfilebytes(stream) : stream);
        const std::string dir = root.str();
        const std::string failed = "unable to load " + dir + "\\" + c.name + "!\n";

        auto run = [&] {
            allocwatch watch(allocgate::kind::storage, c.grown);
            return capture(c.call, dir, c.name);
        };
        EXPECT_EQ(run(), failed);
        const std::size_t before = heapinuse();
        for (int i = 0; i < 100; ++i)
            run();
        const std::size_t after = heapinuse();
        EXPECT_LT(after, before + 16 * 1024) << "a hundred failed loads kept " << after - before << " bytes";
        EXPECT_EQ(treefiles(dir), (std::set<std::string>{c.name}));
    }
}

}  // namespace
