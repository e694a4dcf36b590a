// Fuzz target: the palette file readers.  The first byte picks the format
// (gpl, pal, act, png, hex by its value modulo 5), the rest is the file.  A file
// that reads must give the same colours when written out and read again; a
// file that does not must be refused with a message of printable text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "expect.h"
#include "palettefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const palfile::format f = palfile::formats[data[0] % palfile::formatcount];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    palfile::colours got;
    palfile::problem wrong;
    if (!palfile::read(f, bytes, got, wrong)) {
        FUZZ_EXPECT(!wrong.what.empty() && wrong.line >= 0);
        for (char c : wrong.what)
            FUZZ_EXPECT(c >= ' ' && c <= '~');
        return 0;
    }
    palette pal{};
    std::memcpy(pal.colors, got.rgba, sizeof pal.colors);
    palfile::colours again;
    FUZZ_EXPECT(palfile::read(f, palfile::write(f, pal, "fuzz"), again, wrong));
    const bool alpha = got.hasalpha && again.hasalpha;
    for (int c = 0; c < 256; ++c)
        FUZZ_EXPECT(std::memcmp(got.rgba[c], again.rgba[c], alpha ? 4 : 3) == 0);
    return 0;
}
