// A growable array of owned bitmaps, read from a "PBMA" stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bitmap.h"

class bitmaparray {
public:
    bitmaparray();  // storage for 8 slots, count 0
    ~bitmaparray();
    bitmaparray(const bitmaparray&) = delete;
    bitmaparray& operator=(const bitmaparray&) = delete;

    // Deletes every record; the storage and capacity stay.
    void clear();

    // Reads one bitmap array stream from the stream's current position,
    // each record's pixels taken as pixels says (see bitmap::read).  Prints
    // nothing.
    bool read(std::FILE* stream, pixelread pixels = pixelread::copied);

    // Clears the array and reads a bitmap array file.  Prints
    // "unable to open %s (%s)!\n" when the file cannot be opened.
    bool load(const char* path);

    bitmap** entries = nullptr;  // slots 0 to count - 1 hold owned records
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
};
