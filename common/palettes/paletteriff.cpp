// RIFF palette, the binary format behind ".pal" beside JASC's text:
//
//   "RIFF", u32 little-endian size of what follows, "PAL ", then chunks of
//   4 bytes type, u32 little-endian size, the data (padded to an even size).
//   The "data" chunk holds u16 version (0x0300), u16 number of colours and
//   four bytes a colour: red, green, blue and a flags byte (not alpha).
//
// Other chunks are passed over.  Read only: palconv writes ".pal" as JASC.
#include "paletteformats.h"
#include "palettetext.h"

namespace palfile::fmt {

using namespace text;

namespace {

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
unsigned le16(const unsigned char* p) { return unsigned{p[0]} | unsigned{p[1]} << 8; }

std::string at(std::size_t offset) { return " at byte " + std::to_string(offset); }

}  // namespace

bool isriff(std::string_view bytes) { return startswith(bytes, "RIFF"); }

bool readriff(std::string_view bytes, colours& out, problem& wrong)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || bytes.substr(8, 4) != "PAL ")
        return fail(wrong, 0, "not a RIFF palette (a RIFF file of form \"PAL \")");
    const std::uint32_t size = le32(p + 4);
    if (size < 4 || size > bytes.size() - 8)
        return fail(wrong, 0, "RIFF size " + std::to_string(size) + " at byte 4 does not fit the file's " +
                                  std::to_string(bytes.size()) + " bytes");
    const std::size_t end = std::size_t{size} + 8;
    std::size_t offset = 12;
    while (offset < end) {
        if (end - offset < 8)
            return fail(wrong, 0, "the file ends inside a chunk" + at(offset));
        const std::string_view type = bytes.substr(offset, 4);
        const std::uint32_t length = le32(p + offset + 4);
        if (length > end - offset - 8)
            return fail(wrong, 0, "chunk size " + std::to_string(length) + " past the end of the file" + at(offset));
        if (type == "data") {
            const unsigned char* data = p + offset + 8;
            if (length < 4)
                return fail(wrong, 0, "data chunk of " + std::to_string(length) + " bytes" + at(offset));
            const unsigned count = le16(data + 2);
            if (count != 256)
                return fail(wrong, 0, "the data chunk " + colourcount(static_cast<int>(count)));
            if (length < 4 + 256 * 4)
                return fail(wrong, 0, "data chunk of " + std::to_string(length) + " bytes for 256 colours" + at(offset));
            for (int c = 0; c < 256; ++c)
                for (int k = 0; k < 3; ++k)
                    out.rgba[c][k] = data[4 + c * 4 + k];
            out.hasalpha = false;
            return true;
        }
        offset += 8 + std::size_t{length} + (length & 1);
    }
    return fail(wrong, 0, "no data chunk");
}

}  // namespace palfile::fmt
