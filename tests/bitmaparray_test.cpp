// bitmaparray and fontfile, including the guards against failed allocations,
// as tables of streams built with the asset writer.  Every read case runs on a
// real file and on a memory stream, into an array that already holds records
// (the reader must clear it first).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "allocwatch.h"
#include "assetwriter.h"
#include "bitmaparray.h"
#include "bytestream.h"
#include "consolecapture.h"
#include "fontfile.h"
#include "tempdir.h"

namespace aw = assetwriter;

namespace {

std::uint8_t pattern(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 17 + y * 5 + 2); }

// Record i of a test stream: width 1 + i % 9, height 1 + i % 4, index 100 + i.
aw::storedbitmap image(std::uint32_t i)
{
    return aw::makebitmap(1 + i % 9, 1 + i % 4, pattern, i & 0x7F, static_cast<std::int32_t>(100 + i), 0xEE);
}

std::vector<std::string> records(std::uint32_t n)
{
    std::vector<std::string> list;
    for (std::uint32_t i = 0; i < n; ++i)
        list.push_back(aw::pbmprecord(image(i)));
    return list;
}

// The tag word of four characters.
std::uint32_t word(const char* tag)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3])) << 24;
}

// A non-record probe: any tag but "PBMP", with a size that must not be used.
std::string probe(const char (&tag)[5], std::uint32_t size = 0xFFFFFFFFu)
{
    return std::string(tag, 4) + aw::le32(size);
}

// Fills an array with two records, so each test sees what the reader clears.
void prefill(bitmaparray& array)
{
    bytestream stream(aw::pbmastream(records(2)), streamkind::memory);
    ASSERT_TRUE(array.read(stream.get()));
    ASSERT_EQ(array.count, 2u);
}

// What an entry holds after the read of record image(source).
enum class state {
    whole,       // the complete record
    nobuffer,    // its read failed before the pixels: header read, no buffer
    cut,         // fewer pixel bytes than its size: no buffer from a file (refused
                 // before allocating), the partly filled buffer from a memory stream
    headerless,  // its read failed in the header: only no buffer and index -1
};

struct entry {
    std::uint32_t source;
    state holds = state::whole;
};

void expectentry(const bitmap& record, const entry& e, std::size_t position, streamkind kind = streamkind::file)
{
    SCOPED_TRACE("entry " + std::to_string(position));
    aw::storedbitmap im = image(e.source);
    if (e.holds != state::whole) {
        EXPECT_EQ(record.paletteIndex, -1);
        if (e.holds == state::headerless) {
            EXPECT_TRUE(record.pixels == nullptr);
            return;
        }
        EXPECT_EQ(record.width, im.width);
        EXPECT_EQ(record.height, im.height);
        bool buffer = e.holds == state::cut && kind == streamkind::memory;
        EXPECT_EQ(record.pixels != nullptr, buffer);
        return;
    }
    EXPECT_EQ(record.width, im.width);
    EXPECT_EQ(record.height, im.height);
    EXPECT_EQ(record.flags, im.flags);
    EXPECT_EQ(record.stride, (im.width + 3u) & ~3u);
    EXPECT_EQ(record.paletteIndex, *im.paletteIndex);
    ASSERT_TRUE(record.pixels != nullptr);
    EXPECT_EQ(std::memcmp(record.pixels.get(), im.pixels.data(), im.pixels.size()), 0);
}

struct arraycase {
    std::string name;
    std::string bytes;
    bool ok;
    std::vector<entry> entries;  // what the array holds afterwards
    long position = -1;          // where a successful read leaves the stream (-1: not checked)
};

std::ostream& operator<<(std::ostream& out, const arraycase& c) { return out << c.name; }

std::vector<entry> whole(std::uint32_t n)
{
    std::vector<entry> list;
    for (std::uint32_t i = 0; i < n; ++i)
        list.push_back({i});
    return list;
}

std::vector<arraycase> arraycases()
{
    std::vector<arraycase> cases;
    const std::vector<std::string> three = records(3);
    const std::string threestream = aw::pbmastream(three);

    cases.push_back({"oneRecord", aw::pbmastream(records(1)), true, whole(1)});
    cases.push_back({"threeRecords", threestream, true, whole(3), static_cast<long>(threestream.size())});

    // n = 0 ends the read after the head words, whatever follows.
    cases.push_back({"zeroCount", aw::pbmastream(three, 0), true, {}, 24});
    cases.push_back({"zeroCountGarbageBehind", aw::pbmastream({"garbage"}, 0), true, {}, 24});
    cases.push_back({"zeroCountNothingBehind", aw::pbmastream({}, 0), true, {}, 24});
    // Only the low 24 bits count.
    cases.push_back({"highBitsOnlyMeanZero", aw::pbmastream(three, 0xFF000000u), true, {}, 24});
    cases.push_back({"highBitsIgnored", aw::pbmastream(three, 0xAB000002u), true, whole(2)});
    cases.push_back({"highBitSet", aw::pbmastream(three, 0x81000003u), true, whole(3)});
    {
        // A count above 16 bits: 65536 probes, then one record.
        std::string probes;
        for (int i = 0; i < 65536; ++i)
            probes += probe("junk", static_cast<std::uint32_t>(i));
        cases.push_back({"countAbove16Bits", aw::pbmastream(records(1), 0xFF010001u, probes), true, whole(1)});
    }
    {
        aw::streamoptions o;
        o.word2 = 0xFFFFFFFF;
        o.pbmasize = 0;
        cases.push_back({"sizesAndWord2Unused", aw::pbmastream(three, o), true, whole(3)});
    }

    // n larger than the records: the probe after the last one finds the end.
    cases.push_back({"countOneLarger", aw::pbmastream(three, 4), false, whole(3)});
    cases.push_back({"countMuchLarger", aw::pbmastream(three, 0xFFFFFF), false, whole(3)});
    cases.push_back({"countButNoEntries", aw::pbmastream({}, 2), false, {}});
    // n smaller: the records behind the n-th entry are not read.
    {
        std::string bytes = aw::pbmastream(three, 2);
        long at = static_cast<long>(bytes.size() - three[2].size());
        cases.push_back({"countSmaller", bytes, true, whole(2), at});
        cases.push_back(
            {"countOne", aw::pbmastream(three, 1), true, whole(1), static_cast<long>(24 + three[0].size())});
    }

    // Probes that are not records count as entries and take 8 bytes only.
    cases.push_back({"probeBeforeRecords", aw::pbmastream(three, 4, probe("junk")), true, whole(3)});
    cases.push_back({"probeTakesOneEntry", aw::pbmastream(three, 3, probe("junk")), true, whole(2)});
    cases.push_back({"twoProbes", aw::pbmastream(three, 5, probe("junk") + probe("PBMA", 8)), true, whole(3)});
    cases.push_back({"probesOnly", aw::pbmastream({}, 2, probe("junk") + probe("head")), true, {}, 40});
    cases.push_back({"probeSizeNotUsed", aw::pbmastream(three, 4, probe("junk", 8)), true, whole(3)});
    // A chunk behind the head words is read as probes: its payload too.
    cases.push_back({"chunkReadAsProbes", aw::pbmastream(three, 5, aw::chunk("junk", "12345678")), true, whole(3)});
    // Probes out of step with the records never find them again: nothing is skipped.
    cases.push_back({"misalignedProbesNeverResync", aw::pbmastream(three, 5, aw::chunk("junk", "1234")), true, {}, 64});
    {
        aw::streamoptions o;
        o.headsize = 16;  // the head's extra 8 bytes are a probe
        o.afterhead = "moremore";
        o.countword = 4;
        cases.push_back({"headSizeLarger", aw::pbmastream(three, o), true, whole(3)});
    }
    cases.push_back({"probeCutShort", aw::pbmastream({}, 1, "PBM"), false, {}});
    cases.push_back({"probeCutAfterRecord", aw::pbmastream(three, 4) + "PBMPxx", false, whole(3)});

    // Chunks behind the last record are its trailing chunks.
    {
        std::vector<std::string> list = records(2);
        aw::recordoptions o;
        o.trailing = aw::chunk("xtra", "abc") + aw::chunk("more", "") + aw::chunk(tagPiDX, aw::le32(102));
        list.push_back(aw::pbmprecord(image(2), o));
        cases.push_back({"trailingChunksAfterLast", aw::pbmastream(list), true, whole(3)});
        cases.push_back(
            {"trailingChunksBeyondEnd", aw::pbmastream(list) + aw::chunk("xtra", "ab", 0xFFFFFFFF), true, whole(3)});
    }

    // A damaged record: false, the records so far and the failing one last.
    {
        auto damaged = [&](const std::string& name, const std::string& third, state holds, std::uint32_t n = 3) {
            std::vector<std::string> list = records(2);
            list.push_back(third);
            std::vector<entry> held = whole(2);
            held.push_back({2, holds});
            cases.push_back({name, aw::pbmastream(list, n), false, held});
        };
        aw::recordoptions o;
        o.datatag = formattag("date");
        damaged("thirdWrongDataTag", aw::pbmprecord(image(2), o), state::nobuffer);
        damaged("thirdWrongDataTagCountLarger", aw::pbmprecord(image(2), o), state::nobuffer, 5);
        std::vector<std::string> first = {aw::pbmprecord(image(0), o)};
        cases.push_back({"firstDamaged", aw::pbmastream(first), false, {{0, state::nobuffer}}});
        o = {};
        o.beforedata = aw::chunk(tagPiDX, aw::le32(1));
        damaged("thirdChunkBeforeData", aw::pbmprecord(image(2), o), state::nobuffer);
        aw::storedbitmap shortrows = image(2);  // 3 x 3: the rows need 2 * 4 + 3 bytes
        shortrows.pixels.resize(10);
        damaged("thirdRowsShort", aw::pbmprecord(shortrows), state::nobuffer);
        o = {};
        o.datasize = 1000;
        damaged("thirdDataBeyondEnd", aw::pbmprecord(image(2), o), state::cut);
        damaged("thirdPixelsCut", aw::pbmprecord(image(2)).substr(0, 50), state::cut);
        damaged("thirdCutInDataHeader", aw::pbmprecord(image(2)).substr(0, 40), state::nobuffer);
        damaged("thirdCutInHeader", aw::pbmprecord(image(2)).substr(0, 20), state::headerless);
    }

    // The head.
    cases.push_back({"empty", "", false, {}});
    cases.push_back({"pbmaShort", threestream.substr(0, 7), false, {}});
    cases.push_back({"headShort", threestream.substr(0, 15), false, {}});
    cases.push_back({"headWordsShort", threestream.substr(0, 23), false, {}});
    cases.push_back({"headWord2Short", aw::pbmastream(three, 0).substr(0, 22), false, {}});
    cases.push_back({"headWordsOnly", threestream.substr(0, 24), false, {}});
    for (const char* tag : {"PBMB", "pbma", "PBMP", "head"}) {
        aw::streamoptions o;
        o.pbmatag = word(tag);
        cases.push_back({std::string("pbmaTag_") + tag, aw::pbmastream(three, o), false, {}});
    }
    for (const char* tag : {"Head", "PBMA", "data"}) {
        aw::streamoptions o;
        o.headtag = word(tag);
        cases.push_back({std::string("headTag_") + tag, aw::pbmastream(three, o), false, {}});
    }
    // A "PBMP" record where the array should begin.
    cases.push_back({"recordInsteadOfArray", three[0], false, {}});
    return cases;
}

class arrayread : public testing::TestWithParam<std::tuple<arraycase, streamkind>> {};

TEST_P(arrayread, holdsWhatTheTableSays)
{
    const arraycase& c = std::get<0>(GetParam());
    bytestream stream(c.bytes, std::get<1>(GetParam()));
    bitmaparray array;
    prefill(array);

    bool ok = false;
    EXPECT_EQ(stdoutof([&] { ok = array.read(stream.get()); }), "") << "readers print nothing";

    EXPECT_EQ(ok, c.ok);
    ASSERT_EQ(array.count, c.entries.size());
    EXPECT_LT(array.count, array.capacity);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
        expectentry(*array.entries[i], c.entries[i], i, std::get<1>(GetParam()));
    if (c.ok && c.position >= 0) {
        EXPECT_EQ(stream.position(), c.position);
    }
    array.clear();
    EXPECT_EQ(array.count, 0u);
}

std::string casename(const testing::TestParamInfo<std::tuple<arraycase, streamkind>>& info)
{
    return std::get<0>(info.param).name + "_" + kindname(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(table, arrayread,
                         testing::Combine(testing::ValuesIn(arraycases()),
                                          testing::Values(streamkind::file, streamkind::memory)),
                         casename);

// Growth: 8 slots at construction; count + 1 >= capacity doubles to 2 * (count + 1).
struct growthcase {
    std::uint32_t records;
    std::uint32_t capacity;
    std::vector<std::size_t> grownto;  // slot counts of the reallocations, in order
};

std::ostream& operator<<(std::ostream& out, const growthcase& c) { return out << c.records << " records"; }

// The slot counts that storage requests of bytes make room for.
std::vector<std::size_t> slots(const std::vector<std::size_t>& bytes)
{
    std::vector<std::size_t> counts;
    for (std::size_t b : bytes)
        counts.push_back(b / sizeof(bitmap*));
    return counts;
}

class arraygrowth : public testing::TestWithParam<growthcase> {};

TEST_P(arraygrowth, doublesBeforeItFills)
{
    const growthcase& c = GetParam();
    std::string bytes = aw::pbmastream(records(c.records));
    bitmaparray array;
    EXPECT_EQ(array.capacity, 8u);
    EXPECT_EQ(array.count, 0u);
    ASSERT_NE(array.entries, nullptr);

    allocwatch watch(allocgate::kind::storage);
    bytestream stream(bytes, streamkind::file);
    ASSERT_TRUE(array.read(stream.get()));
    EXPECT_EQ(array.count, c.records);
    EXPECT_EQ(array.capacity, c.capacity);
    EXPECT_EQ(slots(watch.requests()), c.grownto);
    for (std::uint32_t i = 0; i < array.count; ++i)
        expectentry(*array.entries[i], {i}, i);

    // clear keeps the storage and its capacity.
    bitmap** storage = array.entries;
    array.clear();
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, c.capacity);
    EXPECT_EQ(array.entries, storage);
}

INSTANTIATE_TEST_SUITE_P(table, arraygrowth,
                         testing::Values(growthcase{0, 8, {}}, growthcase{1, 8, {}}, growthcase{7, 8, {}},
                                         growthcase{8, 16, {16}}, growthcase{9, 16, {16}}, growthcase{15, 16, {16}},
                                         growthcase{16, 32, {16, 32}}, growthcase{17, 32, {16, 32}},
                                         growthcase{31, 32, {16, 32}}, growthcase{32, 64, {16, 32, 64}},
                                         growthcase{33, 64, {16, 32, 64}}),
                         [](const testing::TestParamInfo<growthcase>& info) {
                             return "records" + std::to_string(info.param.records);
                         });

// A second read into the same array starts from empty but keeps the storage.
TEST(bitmaparray, readAgainKeepsGrownStorage)
{
    bitmaparray array;
    bytestream big(aw::pbmastream(records(20)), streamkind::file);
    ASSERT_TRUE(array.read(big.get()));
    EXPECT_EQ(array.capacity, 32u);
    bytestream small(aw::pbmastream(records(2)), streamkind::file);
    ASSERT_TRUE(array.read(small.get()));
    EXPECT_EQ(array.count, 2u);
    EXPECT_EQ(array.capacity, 32u);
}

TEST(bitmaparray, emptyFileHandleFailsAndClears)
{
    bitmaparray array;
    prefill(array);
    EXPECT_FALSE(array.read(nullptr));
    EXPECT_EQ(array.count, 0u);
}

// Sound behaviour: allocations that fail make the read return false with
// everything in the array releasable (the destructor runs under the sanitizers).
struct allocfailcase {
    std::string name;
    allocgate::kind what;
    std::size_t allowed;         // allocations of that kind that succeed first
    std::uint32_t records;       // in the stream
    std::vector<entry> entries;  // what the array holds afterwards
    std::uint32_t capacity;
};

std::ostream& operator<<(std::ostream& out, const allocfailcase& c) { return out << c.name; }

std::vector<allocfailcase> allocfailcases()
{
    std::vector<entry> seven = whole(7);
    std::vector<entry> twoplusdamaged = whole(2);
    twoplusdamaged.push_back({2, state::nobuffer});
    std::vector<entry> nineplusdamaged = whole(9);
    nineplusdamaged.push_back({9, state::nobuffer});
    return {
        {"storageAtEighthRecord", allocgate::kind::storage, 0, 9, seven, 8},
        {"storageAtSixteenthRecord", allocgate::kind::storage, 1, 20, whole(15), 16},
        {"thirdRecord", allocgate::kind::record, 2, 5, whole(2), 8},
        {"firstRecord", allocgate::kind::record, 0, 5, {}, 8},
        {"thirdPixelBuffer", allocgate::kind::pixels, 2, 5, twoplusdamaged, 8},
        {"tenthPixelBuffer", allocgate::kind::pixels, 9, 12, nineplusdamaged, 16},
    };
}

class arrayallocfail : public testing::TestWithParam<allocfailcase> {};

TEST_P(arrayallocfail, failsWithEverythingReleasable)
{
    const allocfailcase& c = GetParam();
    bitmaparray array;
    bytestream stream(aw::pbmastream(records(c.records)), streamkind::file);
    {
        allocwatch gate(c.what, c.allowed);
        EXPECT_FALSE(array.read(stream.get()));
    }
    ASSERT_EQ(array.count, c.entries.size());
    EXPECT_EQ(array.capacity, c.capacity);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
        expectentry(*array.entries[i], c.entries[i], i);

    // Releasable, and the array still works.
    array.clear();
    bytestream again(aw::pbmastream(records(c.records)), streamkind::file);
    EXPECT_TRUE(array.read(again.get()));
    EXPECT_EQ(array.count, c.records);
}

INSTANTIATE_TEST_SUITE_P(table, arrayallocfail, testing::ValuesIn(allocfailcases()),
                         [](const testing::TestParamInfo<allocfailcase>& info) { return info.param.name; });

TEST(bitmaparray, constructionWithoutMemoryThrowsBadAlloc)
{
    allocwatch gate(allocgate::kind::storage, 0);
    EXPECT_THROW(std::make_unique<bitmaparray>(), std::bad_alloc);
    EXPECT_THROW(std::make_unique<fontfile>(), std::bad_alloc);
}

// The loaders: bitmaparray::load and fontfile::load.
enum class loader { array, font };

struct loadcase {
    std::string name;
    loader which;
    std::optional<std::string> bytes;  // no file when empty
    std::string pathsuffix;            // as passed, relative to the temporary directory
    bool ok;
    std::string output;                  // "%s" stands for the path as passed
    std::optional<std::uint32_t> count;  // records afterwards; empty: the two prefilled ones stay
};

std::ostream& operator<<(std::ostream& out, const loadcase& c) { return out << c.name; }

std::vector<loadcase> loadcases()
{
    const std::string stream = aw::pbmastream(records(3));
    const std::string openfailure = "unable to open %s (rb)!\n";
    std::vector<std::string> damagedlist = records(2);
    aw::recordoptions o;
    o.datatag = formattag("date");
    damagedlist.push_back(aw::pbmprecord(image(2), o));
    const std::string damaged = aw::pbmastream(damagedlist);
    return {
        {"arrayRecords", loader::array, stream, "/f.pba", true, "", 3},
        {"arrayBackslashPath", loader::array, stream, "\\f.pba", true, "", 3},
        {"arrayEmptyHead", loader::array, aw::pbmastream({}), "/f.pba", true, "", 0},
        {"arrayDamagedThird", loader::array, damaged, "/f.pba", false, "", 3},
        {"arrayEmptyFile", loader::array, std::string(), "/f.pba", false, "", 0},
        {"arrayMissingClears", loader::array, std::nullopt, "/f.pba", false, openfailure, 0},
        {"arrayMissingBackslash", loader::array, std::nullopt, "\\no\\f.pba", false, openfailure, 0},
        {"arrayIsADirectory", loader::array, std::nullopt, "", false, openfailure, 0},
        {"fontRecords", loader::font, aw::fontfilebytes(stream), "/f.pft", true, "", 3},
        {"fontBackslashPath", loader::font, aw::fontfilebytes(stream), "\\f.pft", true, "", 3},
        {"fontEmptyHead", loader::font, aw::fontfilebytes(aw::pbmastream({})), "/f.pft", true, "", 0},
        {"fontDamagedThird", loader::font, aw::fontfilebytes(damaged), "/f.pft", false, "", 3},
        {"fontExactly2300", loader::font, aw::fontfilebytes(""), "/f.pft", false, "", 0},
        {"fontExactly2300PlusTag", loader::font, aw::fontfilebytes("PBMA"), "/f.pft", false, "", 0},
        {"fontShorterByOne", loader::font, aw::fontfilebytes("", 2299), "/f.pft", false, "", std::nullopt},
        {"fontEmptyFile", loader::font, std::string(), "/f.pft", false, "", std::nullopt},
        {"fontStreamMissing", loader::font, stream, "/f.pft", false, "", std::nullopt},
        {"fontStreamGarbage", loader::font, aw::fontfilebytes("garbage!garbage!"), "/f.pft", false, "", 0},
        {"fontMissingKeeps", loader::font, std::nullopt, "/f.pft", false, openfailure, std::nullopt},
        {"fontMissingBackslash", loader::font, std::nullopt, "\\no\\f.pft", false, openfailure, std::nullopt},
    };
}

class containerload : public testing::TestWithParam<loadcase> {};

TEST_P(containerload, printsOnlyTheOpenFailure)
{
    const loadcase& c = GetParam();
    tempdir dir;
    const char* file = c.which == loader::array ? "f.pba" : "f.pft";
    if (c.bytes)
        dir.write(file, *c.bytes);
    std::string path = dir.str() + c.pathsuffix;
    std::string expected = c.output;
    if (std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, path);

    auto font = std::make_unique<fontfile>();
    std::memset(font->block, 0, sizeof font->block);
    bitmaparray& array = font->bitmaps;
    prefill(array);

    int fds = openfdcount();
    bool ok = false;
    EXPECT_EQ(stdoutof([&] { ok = c.which == loader::array ? array.load(path.c_str()) : font->load(path.c_str()); }),
              expected);
    EXPECT_EQ(openfdcount(), fds) << "the file is closed";
    EXPECT_EQ(ok, c.ok);

    if (c.count) {
        ASSERT_EQ(array.count, *c.count);
        for (std::uint32_t i = 0; i < array.count; ++i)
            expectentry(*array.entries[i], {i, !c.ok && i == 2 ? state::nobuffer : state::whole}, i);
    } else {
        ASSERT_EQ(array.count, 2u) << "the array keeps what it held";
        for (std::uint32_t i = 0; i < 2; ++i)
            expectentry(*array.entries[i], {i}, i);
    }
    if (c.which == loader::font && c.bytes && c.bytes->size() >= fontblocksize) {
        for (std::size_t i = 0; i < fontblocksize; ++i)
            ASSERT_EQ(font->block[i], aw::fontblockbyte(i)) << "block byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(table, containerload, testing::ValuesIn(loadcases()),
                         [](const testing::TestParamInfo<loadcase>& info) { return info.param.name; });

}  // namespace
