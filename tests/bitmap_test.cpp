// bitmap::read, bitmap::reset and bitmap::load, including the guards against
// short rows, oversized data and failed allocations, as tables of records
// built with the asset writer.
// Every read case runs on a real file and on a memory stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "allocwatch.h"
#include "assetwriter.h"
#include "bitmap.h"
#include "bytestream.h"
#include "consolecapture.h"
#include "formattags.h"
#include "tempdir.h"

namespace aw = assetwriter;

namespace {

std::uint8_t pattern(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 13 + y * 29 + 1); }

aw::storedbitmap image(std::uint32_t width, std::uint32_t height, std::optional<std::int32_t> index = std::nullopt,
                       std::uint32_t flags = 0)
{
    return aw::makebitmap(width, height, pattern, flags, index, 0xEE);
}

bool haspixels(const bitmap& record) { return record.pixels != nullptr; }

std::uint32_t strideof(std::uint32_t width) { return (width + 3u) & ~3u; }

// What the record holds after the read.
enum class buffer {
    none,   // no pixel buffer
    whole,  // the stored pixels, complete
    // Fewer than N pixel bytes in the stream: a file is refused before any
    // allocation (its size is known); a memory stream cannot tell its size,
    // so it gets the N-byte buffer filled as far as the read came.
    shortread,
};

struct readcase {
    std::string name;
    std::string bytes;
    bool ok = false;
    buffer pixels = buffer::none;
    std::vector<std::uint8_t> stored;  // the pixel bytes that the stream holds
    bool header = false;               // the header fields below were read
    std::uint32_t magic = tagPBMP, width = 0, height = 0, stride = 0, flags = 0;
    std::uint8_t carried = 0;
    std::int32_t paletteIndex = -1;
    long position = -1;    // where a successful read leaves the stream
    bool pastend = false;  // ... or anywhere at or past the end
};

std::ostream& operator<<(std::ostream& out, const readcase& c) { return out << c.name; }

// A read that succeeds with the record of im, the index given, and the stream
// standing at position (the end of bytes when -1).
readcase success(const std::string& name, const std::string& bytes, const aw::storedbitmap& im,
                 std::int32_t paletteIndex, long position = -1, std::uint8_t carried = 0)
{
    readcase c;
    c.name = name;
    c.bytes = bytes;
    c.ok = true;
    c.pixels = buffer::whole;
    c.stored = im.pixels;
    c.header = true;
    c.width = im.width;
    c.height = im.height;
    c.stride = strideof(im.width);
    c.flags = im.flags;
    c.carried = carried;
    c.paletteIndex = paletteIndex;
    c.position = position < 0 ? static_cast<long>(bytes.size()) : position;
    return c;
}

// A read that fails; the header of im was read (magic as given) unless
// header is false.
readcase failure(const std::string& name, const std::string& bytes, const aw::storedbitmap& im, bool header,
                 buffer pixels = buffer::none, std::uint32_t magic = tagPBMP)
{
    readcase c;
    c.name = name;
    c.bytes = bytes;
    c.ok = false;
    c.pixels = pixels;
    c.stored = im.pixels;
    c.header = header;
    c.magic = magic;
    c.width = im.width;
    c.height = im.height;
    c.stride = strideof(im.width);
    c.flags = im.flags;
    return c;
}

aw::recordoptions trailing(const std::string& bytes)
{
    aw::recordoptions o;
    o.trailing = bytes;
    return o;
}

std::vector<readcase> readcases()
{
    std::vector<readcase> cases;
    const aw::storedbitmap plain = image(5, 3);
    const aw::storedbitmap indexed = image(5, 3, 7);
    const std::string plainrecord = aw::pbmprecord(plain);
    const std::string indexedrecord = aw::pbmprecord(indexed);
    const std::string pidx = aw::chunk(tagPiDX, aw::le32(11));

    // Records that end where the file ends.
    cases.push_back(success("noTrailingChunks", plainrecord, plain, -1));
    cases.push_back(success("pidx", indexedrecord, indexed, 7));
    {
        aw::storedbitmap im = image(3, 2, -5);
        cases.push_back(success("negativePidx", aw::pbmprecord(im), im, -5));
    }
    {
        aw::storedbitmap im = image(5, 3, 0x7FFFFFFF, 0x7F);
        aw::recordoptions o;
        o.carriedbyte = 0xAB;
        cases.push_back(success("flagsAndCarriedBytesKept", aw::pbmprecord(im, o), im, 0x7FFFFFFF, -1, 0xAB));
    }

    // One to seven bytes behind the pixel data end the record.
    for (int k = 1; k <= 7; ++k) {
        std::string cut = aw::chunk(tagPiDX, aw::le32(3)).substr(0, static_cast<std::size_t>(k));
        cases.push_back(success("cutChunkHeader" + std::to_string(k), plainrecord + cut, plain, -1));
        cases.push_back(success("cutChunkHeaderAfterPidx" + std::to_string(k), indexedrecord + cut, indexed, 7));
    }

    // PiDX takes exactly 4 bytes, whatever its size field says.
    for (std::uint32_t size : {0u, 1u, 8u, 0xFFFFFFFFu}) {
        aw::recordoptions o = trailing(pidx);
        o.pidxsize = size;
        cases.push_back(
            success("pidxSize" + std::to_string(size) + "ThenPidx", aw::pbmprecord(indexed, o), indexed, 11));
    }
    cases.push_back(success("secondPidxWins", aw::pbmprecord(indexed, trailing(pidx)), indexed, 11));
    // A cut-off PiDX payload leaves the index as it was (our choice).
    for (int k = 0; k <= 3; ++k) {
        std::string cut = aw::chunk(tagPiDX, aw::le32(11)).substr(0, 8 + static_cast<std::size_t>(k));
        cases.push_back(success("pidxPayloadCut" + std::to_string(k), plainrecord + cut, plain, -1));
        cases.push_back(success("pidxPayloadCutAfterPidx" + std::to_string(k), indexedrecord + cut, indexed, 7));
    }

    // Other chunks are passed over by their size, unread.
    cases.push_back(success("otherChunkSkipped",
                            aw::pbmprecord(plain, trailing(aw::chunk("xtra", aw::chunk(tagPiDX, aw::le32(99))) + pidx)),
                            plain, 11));
    cases.push_back(
        success("emptyOtherChunk", aw::pbmprecord(plain, trailing(aw::chunk("xtra", "") + pidx)), plain, 11));
    cases.push_back(success("otherChunkSizeLandsOnPidx",
                            aw::pbmprecord(plain, trailing(aw::chunk("xtra", "abc", 4) + "X" + pidx)), plain, 11));
    // The payload holds a decoy PiDX that only a wrong skip would read.
    const std::string decoy = aw::chunk(tagPiDX, aw::le32(55));
    for (std::uint32_t size : {100u, 0x7FFFFFFFu, 0x80000000u, 0x80000010u, 0xFFFFFFFFu}) {
        readcase c = success("otherChunkBeyondEnd" + std::to_string(size),
                             aw::pbmprecord(indexed, trailing(aw::chunk("xtra", decoy, size) + pidx)), indexed, 7);
        c.pastend = true;  // a file seeks past its end, a memory stream reads to it
        cases.push_back(c);
    }

    // A following "PBMP" ends the record; the stream stands on it.
    {
        std::string next = aw::pbmprecord(image(2, 2, 42));
        cases.push_back(
            success("stopsAtNextRecord", indexedrecord + next, indexed, 7, static_cast<long>(indexedrecord.size())));
        std::string junk = aw::chunk("xtra", "0123456789");
        std::string first = aw::pbmprecord(indexed, trailing(junk));
        cases.push_back(
            success("stopsAtNextRecordAfterChunks", first + next, indexed, 7, static_cast<long>(first.size())));
        cases.push_back(
            success("stopsAtBareMagic", plainrecord + "PBMPxxxx", plain, -1, static_cast<long>(plainrecord.size())));
    }

    // Stride and sizes.
    for (std::uint32_t width : {1u, 4u, 5u, 8u, 511u}) {
        aw::storedbitmap im = image(width, 2, 1);
        cases.push_back(success("width" + std::to_string(width), aw::pbmprecord(im), im, 1));
    }
    {
        aw::storedbitmap zero = image(0, 3, 2);
        cases.push_back(success("widthZero", aw::pbmprecord(zero), zero, 2));
        aw::storedbitmap flat = image(5, 0, 2);
        cases.push_back(success("heightZero", aw::pbmprecord(flat), flat, 2));
        aw::storedbitmap none = image(0, 0);
        cases.push_back(success("dataSizeZero", aw::pbmprecord(none), none, -1));
        // Zero-sized images may carry pixel bytes nobody reads.
        aw::storedbitmap extra = image(0, 3, 2);
        extra.pixels = {1, 2, 3};
        cases.push_back(success("widthZeroWithBytes", aw::pbmprecord(extra), extra, 2));
    }
    {
        // The last row needs only width bytes, not a whole stride.
        aw::storedbitmap exact = image(5, 3, 9);
        exact.pixels.resize(2 * 8 + 5);
        cases.push_back(success("lastRowUnpadded", aw::pbmprecord(exact), exact, 9));
        aw::storedbitmap bigger = image(5, 3, 9);
        bigger.pixels.resize(200, 0x55);
        cases.push_back(success("dataLargerThanRows", aw::pbmprecord(bigger), bigger, 9));
    }

    // Failures before the pixel data.
    cases.push_back(failure("emptyStream", "", plain, false));
    cases.push_back(failure("shortHeader", plainrecord.substr(0, 35), plain, false));
    {
        aw::recordoptions o;
        o.magic = tagPBMA;
        cases.push_back(failure("wrongMagic", aw::pbmprecord(indexed, o), indexed, true, buffer::none, tagPBMA));
    }
    {
        aw::recordoptions o;
        o.datatag = formattag("DATA");
        cases.push_back(failure("wrongDataTag", aw::pbmprecord(indexed, o), indexed, true));
        o.datatag = std::nullopt;
        o.beforedata = pidx;
        cases.push_back(failure("chunkBeforeData", aw::pbmprecord(indexed, o), indexed, true));
        o.beforedata = aw::chunk("xtra", "");
        cases.push_back(failure("emptyChunkBeforeData", aw::pbmprecord(indexed, o), indexed, true));
    }
    for (std::size_t k : {36u, 39u, 40u, 43u})
        cases.push_back(failure("shortDataHeader" + std::to_string(k), plainrecord.substr(0, k), plain, true));

    // Fewer than N pixel bytes.
    for (std::size_t k : {0u, 1u, 20u}) {
        std::string cut = plainrecord.substr(0, 44 + k);
        cases.push_back(failure("shortPixels" + std::to_string(k), cut, plain, true, buffer::shortread));
    }
    {
        aw::recordoptions o;
        o.datasize = static_cast<std::uint32_t>(plain.pixels.size() + 1);
        cases.push_back(failure("dataSizeOneBeyondEnd", aw::pbmprecord(plain, o), plain, true, buffer::shortread));
        o.datasize = 1000;
        cases.push_back(failure("dataSizeBeyondEnd", aw::pbmprecord(plain, o), plain, true, buffer::shortread));
    }

    // Sound behaviour: pixel data shorter than the rows need.
    {
        aw::storedbitmap cut = image(5, 3);
        cut.pixels.resize(2 * 8 + 4);
        cases.push_back(failure("rowsNeedOneMore", aw::pbmprecord(cut), cut, true));
        aw::storedbitmap empty = image(5, 3);
        empty.pixels.clear();
        cases.push_back(failure("rowsButNoData", aw::pbmprecord(empty), empty, true));
        // The stride wraps to 0 in 32 bits; the rows still need width bytes.
        aw::storedbitmap wrapped;
        wrapped.width = 0xFFFFFFFD;
        wrapped.height = 2;
        wrapped.pixels.assign(64, 1);
        cases.push_back(failure("strideWrapsToZero", aw::pbmprecord(wrapped), wrapped, true));
        aw::storedbitmap tall;
        tall.width = 1;
        tall.height = 0xFFFFFFFF;
        tall.pixels.assign(64, 1);
        cases.push_back(failure("tallImageShortData", aw::pbmprecord(tall), tall, true));
        // (height - 1) * stride + width is 2^32: 0 in 32-bit arithmetic.
        aw::storedbitmap wide;
        wide.width = 0x40000000;
        wide.height = 4;
        wide.pixels.assign(64, 1);
        cases.push_back(failure("rowsWrapIn32Bits", aw::pbmprecord(wide), wide, true));
    }
    return cases;
}

class bitmapread : public testing::TestWithParam<std::tuple<readcase, streamkind>> {};

TEST_P(bitmapread, holdsWhatTheTableSays)
{
    const readcase& c = std::get<0>(GetParam());
    const streamkind kind = std::get<1>(GetParam());
    bytestream stream(c.bytes, kind);
    bitmap record;

    bool ok = false;
    EXPECT_EQ(stdoutof([&] { ok = record.read(stream.get()); }), "") << "readers print nothing";

    ASSERT_EQ(ok, c.ok);
    if (c.header) {
        EXPECT_EQ(record.magic, c.magic);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        EXPECT_EQ(record.flags, c.flags);
        for (std::uint8_t b : record.carried1)
            EXPECT_EQ(b, c.carried);
        for (std::uint8_t b : record.carried2)
            EXPECT_EQ(b, c.carried);
        if (c.magic == tagPBMP) {
            EXPECT_EQ(record.stride, c.stride);
        }
    }
    EXPECT_EQ(record.paletteIndex, c.paletteIndex);

    buffer expected = c.pixels;
    if (expected == buffer::shortread)
        expected = kind == streamkind::file ? buffer::none : buffer::shortread;
    switch (expected) {
    case buffer::none: EXPECT_FALSE(haspixels(record)); break;
    case buffer::whole:
        ASSERT_TRUE(haspixels(record));
        if (!c.stored.empty()) {
            EXPECT_EQ(std::memcmp(record.pixels.get(), c.stored.data(), c.stored.size()), 0);
        }
        break;
    case buffer::shortread: {
        ASSERT_TRUE(haspixels(record));
        std::size_t came = c.bytes.size() - 44;
        if (came > c.stored.size())
            came = c.stored.size();
        if (came > 0) {
            EXPECT_EQ(std::memcmp(record.pixels.get(), c.stored.data(), came), 0);
        }
        break;
    }
    }
    if (c.ok && c.pastend) {
        EXPECT_GE(stream.position(), c.position);
        char probe;
        EXPECT_EQ(std::fread(&probe, 1, 1, stream.get()), 0u);
    } else if (c.ok) {
        EXPECT_EQ(stream.position(), c.position);
        if (c.position < static_cast<long>(c.bytes.size())) {
            char magic[4];
            ASSERT_EQ(std::fread(magic, 1, 4, stream.get()), 4u);
            EXPECT_EQ(std::string(magic, 4), "PBMP");
        }
    }
    record.reset();
    EXPECT_FALSE(haspixels(record));

    // The pixels only located: the same answer and header, no buffer, and
    // pixelsat pointing at the stored pixels.
    bytestream again(c.bytes, kind);
    bitmap located;
    ASSERT_EQ(located.read(again.get(), pixelread::located), c.ok);
    EXPECT_FALSE(haspixels(located));
    EXPECT_EQ(located.paletteIndex, c.paletteIndex);
    if (c.ok) {
        EXPECT_EQ(located.width, c.width);
        EXPECT_EQ(located.height, c.height);
        if (c.pastend) {
            EXPECT_GE(again.position(), c.position);
        } else {
            EXPECT_EQ(again.position(), c.position);
        }
        if (!c.stored.empty()) {
            ASSERT_LE(located.pixelsat + c.stored.size(), c.bytes.size());
            EXPECT_EQ(std::memcmp(c.bytes.data() + located.pixelsat, c.stored.data(), c.stored.size()), 0);
        }
    }
}

std::string casename(const testing::TestParamInfo<std::tuple<readcase, streamkind>>& info)
{
    return std::get<0>(info.param).name + "_" + kindname(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(table, bitmapread,
                         testing::Combine(testing::ValuesIn(readcases()),
                                          testing::Values(streamkind::file, streamkind::memory)),
                         casename);

// Sound behaviour: a data size beyond the bytes left in the file fails before
// anything is allocated, wherever the record starts in the file.
struct sizecase {
    std::string name;
    std::size_t prefix;  // bytes in front of the record
    aw::storedbitmap image;
    std::uint32_t datasize;
    std::size_t present;  // pixel bytes actually stored
    bool ok;
};

std::ostream& operator<<(std::ostream& out, const sizecase& c) { return out << c.name; }

aw::storedbitmap shape(std::uint32_t width, std::uint32_t height)
{
    aw::storedbitmap im;
    im.width = width;
    im.height = height;
    return im;
}

std::vector<sizecase> sizecases()
{
    aw::storedbitmap none = shape(0, 0);
    aw::storedbitmap small = shape(5, 3);
    return {
        // A 100-byte file that declares 4 GiB of pixels.
        {"fourGiBInSmallFile", 0, none, 0xFFFFFFFFu, 56, false},
        {"fourGiBAfterPrefix", 5000, none, 0xFFFFFFFFu, 56, false},
        {"twoGiBInSmallFile", 0, none, 0x80000000u, 56, false},
        {"fourGiBWithRows", 0, shape(0x10000, 0xFFFF), 0xFFFFFFFFu, 56, false},
        {"rowsNeedMoreThanFourGiB", 0, shape(0x10000, 0x10000), 0xFFFFFFFFu, 56, false},
        {"oneBeyondAfterPrefix", 5000, small, 25, 24, false},
        {"exactAfterPrefix", 5000, small, 24, 24, true},
        {"exactNoPrefix", 0, small, 24, 24, true},
    };
}

class bitmapsize : public testing::TestWithParam<sizecase> {};

TEST_P(bitmapsize, refusedBeforeAllocation)
{
    const sizecase& c = GetParam();
    aw::storedbitmap im = c.image;
    im.pixels.assign(c.present, 0x5A);
    aw::recordoptions o;
    o.datasize = c.datasize;
    std::string bytes = std::string(c.prefix, 'z') + aw::pbmprecord(im, o);
    bytestream stream(bytes, streamkind::file);
    ASSERT_EQ(std::fseek(stream.get(), static_cast<long>(c.prefix), SEEK_SET), 0);

    allocwatch watch(allocgate::kind::pixels);
    bitmap record;
    EXPECT_EQ(record.read(stream.get()), c.ok);
    if (c.ok) {
        EXPECT_EQ(watch.requests().size(), 1u);
        EXPECT_EQ(watch.largest(), c.datasize);
        ASSERT_TRUE(haspixels(record));
    } else {
        EXPECT_EQ(watch.requests().size(), 0u) << "nothing is allocated for a size the file cannot hold";
        EXPECT_FALSE(haspixels(record));
    }
}

INSTANTIATE_TEST_SUITE_P(table, bitmapsize, testing::ValuesIn(sizecases()),
                         [](const testing::TestParamInfo<sizecase>& info) { return info.param.name; });

// Sound behaviour: a pixel buffer that cannot be allocated fails the read and
// leaves the record releasable and reusable.
TEST(bitmap, pixelAllocationFailureFailsTheRead)
{
    std::string bytes = aw::pbmprecord(image(5, 3, 4));
    for (streamkind kind : {streamkind::file, streamkind::memory}) {
        SCOPED_TRACE(kindname(kind));
        bitmap record;
        {
            allocwatch watch(allocgate::kind::pixels, 0);
            bytestream stream(bytes, kind);
            EXPECT_FALSE(record.read(stream.get()));
            EXPECT_EQ(watch.requests().size(), 1u);
            EXPECT_EQ(watch.largest(), 24u);
            EXPECT_FALSE(haspixels(record));
            EXPECT_EQ(record.paletteIndex, -1);
        }
        bytestream stream(bytes, kind);
        EXPECT_TRUE(record.read(stream.get()));
        EXPECT_EQ(record.paletteIndex, 4);
    }
}

TEST(bitmap, newRecordHoldsNoBuffer)
{
    bitmap record;
    EXPECT_FALSE(haspixels(record));
    EXPECT_EQ(record.paletteIndex, -1);
}

TEST(bitmap, resetReleasesPixelsAndKeepsHeader)
{
    aw::storedbitmap im = image(5, 3, 6, BMA_TRANSPARENT);
    bytestream stream(aw::pbmprecord(im), streamkind::file);
    bitmap record;
    ASSERT_TRUE(record.read(stream.get()));
    record.reset();
    EXPECT_FALSE(haspixels(record));
    EXPECT_EQ(record.paletteIndex, -1);
    EXPECT_EQ(record.width, 5u);
    EXPECT_EQ(record.height, 3u);
    EXPECT_EQ(record.stride, 8u);
    EXPECT_EQ(record.flags, BMA_TRANSPARENT);
    record.reset();  // twice is harmless
    EXPECT_FALSE(haspixels(record));
}

TEST(bitmap, readReplacesAnEarlierImage)
{
    aw::storedbitmap first = image(5, 3, 6);
    aw::storedbitmap second = image(9, 2);
    bitmap record;
    bytestream one(aw::pbmprecord(first), streamkind::file);
    ASSERT_TRUE(record.read(one.get()));
    bytestream two(aw::pbmprecord(second), streamkind::file);
    ASSERT_TRUE(record.read(two.get()));
    EXPECT_EQ(record.width, 9u);
    EXPECT_EQ(record.stride, 12u);
    EXPECT_EQ(record.paletteIndex, -1) << "the index of the earlier image does not survive";
    EXPECT_EQ(std::memcmp(record.pixels.get(), second.pixels.data(), second.pixels.size()), 0);

    // A failing read releases the earlier buffer too.
    aw::recordoptions o;
    o.datatag = formattag("DATA");
    bytestream bad(aw::pbmprecord(first, o), streamkind::file);
    EXPECT_FALSE(record.read(bad.get()));
    EXPECT_FALSE(haspixels(record));
    EXPECT_EQ(record.paletteIndex, -1);
}

TEST(bitmap, emptyFileHandleFails)
{
    bitmap record;
    bytestream stream(aw::pbmprecord(image(5, 3, 6)), streamkind::file);
    ASSERT_TRUE(record.read(stream.get()));
    EXPECT_FALSE(record.read(nullptr));
    EXPECT_FALSE(haspixels(record));
    EXPECT_EQ(record.paletteIndex, -1);
}

TEST(bitmap, recordsFollowEachOther)
{
    aw::storedbitmap a = image(5, 3, 1);
    aw::storedbitmap b = image(7, 2, 2);
    aw::storedbitmap c = image(1, 1);
    std::string bytes = aw::pbmprecord(a, trailing(aw::chunk("xtra", "12345"))) + aw::pbmprecord(b) + aw::pbmprecord(c);
    for (streamkind kind : {streamkind::file, streamkind::memory}) {
        SCOPED_TRACE(kindname(kind));
        bytestream stream(bytes, kind);
        bitmap record;
        ASSERT_TRUE(record.read(stream.get()));
        EXPECT_EQ(record.paletteIndex, 1);
        ASSERT_TRUE(record.read(stream.get()));
        EXPECT_EQ(record.width, 7u);
        EXPECT_EQ(record.paletteIndex, 2);
        ASSERT_TRUE(record.read(stream.get()));
        EXPECT_EQ(record.width, 1u);
        EXPECT_EQ(record.paletteIndex, -1);
        EXPECT_FALSE(record.read(stream.get())) << "nothing left";
    }
}

// A skip of more than 2 GiB lands where its size says (a sparse file).
TEST(bitmap, skipBeyondTwoGiBLandsExactly)
{
    tempdir dir;
    std::string path = dir.str() + "/big.bmp";
    const std::uint32_t size = 0x90000010u;
    // The skipped payload starts with a decoy record magic that only a wrong
    // skip would stop at.
    std::string head = aw::pbmprecord(image(5, 3, 1)) + "xtra" + aw::le32(size) + "PBMP" + aw::le32(0);
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
        written = written && fseeko(file, static_cast<off_t>(head.size()) - 8 + size, SEEK_SET) == 0;
        std::string tail = aw::chunk(tagPiDX, aw::le32(77));
        written = written && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
        bool closed = std::fclose(file) == 0;
        if (!written || !closed)
            GTEST_SKIP() << "no room for a sparse file of 2.25 GiB";
    }
    bitmap record;
    EXPECT_TRUE(record.load(path.c_str()));
    EXPECT_EQ(record.paletteIndex, 77);
}

// bitmap::load: the one message, the path as passed, the file always closed.
struct loadcase {
    std::string name;
    std::optional<std::string> bytes;  // no file when empty
    std::string pathsuffix;            // as passed, relative to the temporary directory
    bool ok;
    std::string output;  // "%s" stands for the path as passed
    std::int32_t paletteIndex;
};

std::ostream& operator<<(std::ostream& out, const loadcase& c) { return out << c.name; }

std::vector<loadcase> loadcases()
{
    std::string good = aw::pbmprecord(image(5, 3, 8));
    aw::recordoptions o;
    o.datatag = formattag("DATA");
    return {
        {"record", good, "/a.bmp", true, "", 8},
        {"secondRecordIgnored", good + aw::pbmprecord(image(2, 2, 9)), "/a.bmp", true, "", 8},
        {"backslashPath", good, "\\a.bmp", true, "", 8},
        {"damaged", aw::pbmprecord(image(5, 3, 8), o), "/a.bmp", false, "", -1},
        {"emptyFile", std::string(), "/a.bmp", false, "", -1},
        {"missing", std::nullopt, "/a.bmp", false, "unable to open %s (rb)!\n", -1},
        {"missingBackslash", std::nullopt, "\\sub\\a.bmp", false, "unable to open %s (rb)!\n", -1},
    };
}

class bitmapload : public testing::TestWithParam<loadcase> {};

TEST_P(bitmapload, printsOnlyTheOpenFailure)
{
    const loadcase& c = GetParam();
    tempdir dir;
    if (c.bytes)
        dir.write("a.bmp", *c.bytes);
    std::string path = dir.str() + c.pathsuffix;
    std::string expected = c.output;
    if (std::size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, path);

    bitmap record;
    int fds = openfdcount();
    bool ok = false;
    EXPECT_EQ(stdoutof([&] { ok = record.load(path.c_str()); }), expected);
    EXPECT_EQ(openfdcount(), fds) << "the file is closed";
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(record.paletteIndex, c.paletteIndex);
    if (c.ok) {
        EXPECT_TRUE(haspixels(record));
        EXPECT_EQ(record.width, 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(table, bitmapload, testing::ValuesIn(loadcases()),
                         [](const testing::TestParamInfo<loadcase>& info) { return info.param.name; });

TEST(bitmap, failedOpenLeavesTheRecordAlone)
{
    tempdir dir;
    dir.write("a.bmp", aw::pbmprecord(image(5, 3, 8)));
    bitmap record;
    ASSERT_TRUE(record.load((dir.str() + "/a.bmp").c_str()));
    stdoutof([&] { EXPECT_FALSE(record.load((dir.str() + "/missing.bmp").c_str())); });
    EXPECT_TRUE(haspixels(record));
    EXPECT_EQ(record.paletteIndex, 8);
}

}  // namespace
