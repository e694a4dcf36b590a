#include "bitmap.h"

#include <cstring>
#include <new>

#include "allocgate.h"
#include "filehold.h"
#include "formattags.h"
#include "openfailure.h"
#include "streamio.h"

namespace {

constexpr std::size_t headersize = 36;
constexpr std::size_t chunkheadersize = 8;

// True when a pixel buffer of size bytes holds every row that the export
// reads: (height - 1) * stride + width bytes.  Computed in 64 bits so that a
// stride that wrapped to 0 (width above 0xFFFFFFFC) still asks for width.
bool holdsrows(std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint32_t size)
{
    if (width == 0 || height == 0)
        return true;
    std::uint64_t need = static_cast<std::uint64_t>(height - 1) * stride + width;
    return size >= need;
}

// The trailing chunks behind the pixel data, up to the next record's magic
// or the end of the file.  False only when the stream cannot be put back on
// a following magic.
bool readtrailing(std::FILE* stream, std::int32_t& paletteIndex)
{
    for (;;) {
        std::uint8_t chunk[chunkheadersize];
        // Fewer than 8 bytes left: the record ends here.  A read error is
        // no end: the record cannot be known whole (its index may follow).
        if (!streamio::readexact(stream, chunk, sizeof chunk))
            return !std::ferror(stream);
        std::uint32_t tag = streamio::le32(chunk);
        if (tag == tagPBMP)
            return streamio::stepback(stream, sizeof chunk);
        if (tag == tagPiDX) {
            // Exactly 4 bytes, whatever the size field says.  A payload cut
            // off by the end of the file leaves the index as it was.
            std::uint8_t index[4];
            if (streamio::readexact(stream, index, sizeof index))
                paletteIndex = static_cast<std::int32_t>(streamio::le32(index));
            else if (std::ferror(stream))
                return false;
            continue;
        }
        streamio::skipforward(stream, streamio::le32(chunk + 4));
    }
}

}  // namespace

void bitmap::reset()
{
    pixels.reset();
    paletteIndex = -1;
    pixelsat = unknownoffset;
    pixelsize = 0;
}

// Stored record:
//
//   offset  size  content
//        0     4  magic "PBMP"
//        4    16  carried header bytes
//       20     4  width
//       24     4  height
//       28     4  carried header bytes
//       32     4  flags
//       36     4  "data"
//       40     4  data size N
//       44     N  pixel rows, stride ((width + 3) & ~3) bytes apart
//   44 + N        trailing chunks: tag, size, payload ("PiDX": 4-byte index)
bool bitmap::read(std::FILE* stream, pixelread how)
{
    reset();
    if (!stream)
        return false;

    std::uint8_t header[headersize];
    if (!streamio::readexact(stream, header, sizeof header))
        return false;
    magic = streamio::le32(header);
    std::memcpy(carried1, header + 4, sizeof carried1);
    width = streamio::le32(header + 20);
    height = streamio::le32(header + 24);
    std::memcpy(carried2, header + 28, sizeof carried2);
    flags = streamio::le32(header + 32);
    if (magic != tagPBMP)
        return false;
    stride = (width + 3u) & ~3u;

    std::uint8_t chunk[chunkheadersize];
    if (!streamio::readexact(stream, chunk, sizeof chunk) || streamio::le32(chunk) != tagdata)
        return false;
    std::uint32_t size = streamio::le32(chunk + 4);
    if (!streamio::position(stream, pixelsat))
        pixelsat = unknownoffset;
    pixelsize = size;

    // Refuse before allocating: rows the buffer could not hold, and a size
    // that the rest of the file cannot supply.
    if (!holdsrows(width, height, stride, size))
        return false;
    std::uint64_t left = 0;
    if (streamio::bytesleft(stream, left) && size > left)
        return false;
    if (how == pixelread::located) {
        if (pixelsat == unknownoffset || !streamio::seekforward(stream, size))
            return false;
        return readtrailing(stream, paletteIndex);
    }
    if (!allocgate::allows(allocgate::kind::pixels, size))
        return false;
    pixels.reset(new (std::nothrow) std::uint8_t[size]);
    if (!pixels) {
        allocgate::shortfall();
        return false;
    }
    if (!streamio::readexact(stream, pixels.get(), size))
        return false;  // the buffer stays with the record until reset

    return readtrailing(stream, paletteIndex);
}

bool bitmap::load(const char* path)
{
    filehold file = inputheld(path);
    if (!file) {
        printopenfailure(path, "rb");
        return false;
    }
    return read(file.get());
}
