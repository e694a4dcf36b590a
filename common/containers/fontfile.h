// A font file: a fixed 2300-byte block followed by a bitmap array stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bitmaparray.h"

constexpr unsigned fontblocksize = 2300;

struct fontfile {
    std::uint8_t block[fontblocksize];  // read whole, not interpreted
    bitmaparray bitmaps;

    // Reads the block and the stream behind it.  Prints
    // "unable to open %s (%s)!\n" when the file cannot be opened.
    bool load(const char* path);

    // Reads the block and the stream from the stream's current position,
    // the pixels taken as pixels says (see bitmap::read).  Prints nothing.
    bool read(std::FILE* stream, pixelread pixels = pixelread::copied);
};
