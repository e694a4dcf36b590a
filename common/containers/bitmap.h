// One 8-bit indexed image, read from a "PBMP" record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Flag bits of bitmap::flags.
constexpr std::uint32_t BMA_TRANSPARENT = 0x01;
constexpr std::uint32_t BMA_FUZZY = 0x02;
constexpr std::uint32_t BMA_TRANSLUCENT = 0x04;
constexpr std::uint32_t BMA_OWNMEM = 0x08;
constexpr std::uint32_t BMA_ADDITIVE = 0x10;
constexpr std::uint32_t BMA_SUBTRACTIVE = 0x20;
constexpr std::uint32_t BMA_ALPHA88 = 0x40;

// The blending flags: their pixels take the palette's own alpha.
constexpr std::uint32_t BMA_BLENDMASK = BMA_TRANSLUCENT | BMA_ADDITIVE | BMA_SUBTRACTIVE | BMA_ALPHA88;
// Flags that give a PNG a transparency table: colour key or blending.
constexpr std::uint32_t BMA_TRNSMASK = BMA_TRANSPARENT | BMA_BLENDMASK;

// How a reader takes a record's pixel bytes: copied into bitmap::pixels, or
// only located (pixelsat and pixelsize say where they lie, pixels stays
// null), for a caller that holds the bytes of the stream already.
enum class pixelread { copied, located };

struct bitmap {
    // The 36 stored header bytes, in their stored order.
    std::uint32_t magic = 0;
    std::uint8_t carried1[16] = {};  // header bytes 4 to 19, kept as read
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t carried2[4] = {};  // header bytes 28 to 31, kept as read
    std::uint32_t flags = 0;

    // Row r starts at pixels + r * stride and holds width palette indices.
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t stride = 0;
    std::int32_t paletteIndex = -1;  // -1 when the record names no palette

    // Where the data chunk's payload (the pixel bytes) begins in the stream
    // the record was read from, and its length: row r lies at pixelsat +
    // r * stride.  pixelsat is unknown for a stream that cannot tell its
    // position (a pipe).
    static constexpr std::uint64_t unknownoffset = UINT64_MAX;
    std::uint64_t pixelsat = unknownoffset;
    std::uint32_t pixelsize = 0;

    // Releases the pixel buffer; pixels null, paletteIndex -1.
    void reset();

    // Reads one record from the stream's current position.  On success the
    // stream stands on the next record's magic or at the end of the file.
    // Prints nothing.  how says what becomes of the pixels: located ones
    // need a stream that knows its position and refuses to seek past its
    // end (a memory stream), or a regular file.
    bool read(std::FILE* stream, pixelread how = pixelread::copied);

    // Reads the single record of a bitmap file.  Prints
    // "unable to open %s (%s)!\n" when the file cannot be opened.
    bool load(const char* path);
};
