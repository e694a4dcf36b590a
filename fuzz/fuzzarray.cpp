// Fuzz target: the bitmap array reader and the font file loader.  The first
// byte picks the loader; the rest is the file:
//   0  bitmaparray::load on the bytes
//   1  fontfile::load on the bytes (short blocks included)
//   2  fontfile::load on a fixed 2300-byte block followed by the bytes, so
//      the mutations reach the stream rather than the block
// Every record accepted must hold its rows, the array must keep a free slot,
// and whatever a failed read leaves must be releasable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bitmaparray.h"
#include "expect.h"
#include "fontfile.h"
#include "memfile.h"
#include "rows.h"

namespace {

void checkarray(const bitmaparray& array, bool ok)
{
    FUZZ_EXPECT(array.count < array.capacity);
    for (std::uint32_t i = 0; i < array.count; ++i) {
        FUZZ_EXPECT(array.entries[i] != nullptr);
        // A failed read leaves its failing record last; only the records of
        // a successful read reach the export.
        if (ok)
            checkrows(*array.entries[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static memfile input;
    unsigned mode = data[0] % 3;
    ++data;
    --size;

    if (mode == 0) {
        input.fill(data, size);
        bitmaparray array;
        checkarray(array, array.load(input.path().c_str()));
        array.clear();
        FUZZ_EXPECT(array.count == 0);
        return 0;
    }

    std::vector<std::uint8_t> bytes;
    if (mode == 2)
        bytes.assign(fontblocksize, 0x5A);
    bytes.insert(bytes.end(), data, data + size);
    input.fill(bytes.data(), bytes.size());
    auto font = std::make_unique<fontfile>();
    checkarray(font->bitmaps, font->load(input.path().c_str()));
    return 0;
}
