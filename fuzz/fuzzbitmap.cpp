// Fuzz target: bitmap::read on one input, through a real (memory-backed)
// file as the tools open it.  A record that reads must hold every row that
// the export reads, and on success the stream must stand on the next
// record's magic or at the end of the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap.h"
#include "expect.h"
#include "filehold.h"
#include "memfile.h"
#include "rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static memfile input;
    input.fill(data, size);
    filehold file = inputheld(input.path().c_str());
    FUZZ_EXPECT(file);

    bitmap record;
    if (record.read(file.get())) {
        checkrows(record);
        std::uint8_t next[4];
        std::size_t got = std::fread(next, 1, sizeof next, file.get());
        FUZZ_EXPECT(got == 0 || (got == 4 && std::memcmp(next, "PBMP", 4) == 0));
    }
    record.reset();
    FUZZ_EXPECT(!record.pixels && record.paletteIndex == -1);
    return 0;
}
