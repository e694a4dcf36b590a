/*
 * Checks the record's tag and stride, then folds every pixel into a volatile so that the reads
 * really happen.
 */
#include "rows.h"

#include <cstdint>

#include "expect.h"
#include "formattags.h"

namespace {
// Keeps the reads from being optimised away.
volatile std::uint8_t sink;
}  // namespace

void checkrows(const bitmap& record)
{
    FUZZ_EXPECT(record.magic == tagPBMP);
    // Width 5 needs stride 8.
    FUZZ_EXPECT(record.stride == ((record.width + 3u) & ~3u));
    if (record.width == 0 || record.height == 0)
        return;
    FUZZ_EXPECT(record.pixels != nullptr);
    std::uint8_t fold = 0;
    for (std::uint32_t r = 0; r < record.height; ++r) {
        // Widened before the product, so a large row offset can't wrap at 32 bits.
        const std::uint8_t* row = record.pixels.get() + std::uint64_t{r} * record.stride;
        for (std::uint32_t x = 0; x < record.width; ++x)
            fold ^= row[x];
    }
    sink = fold;
}
