// What the PNG writer and its row transform share; private to the export:
// only its sources (and their tests) include it, so no other part of the
// tools sees the library's types.
#pragma once

#include <cstdint>

#include <png.h>

#include "bitmap.h"
#include "palette.h"

struct encodedpng;

// The per-output record; libpng carries its address as the I/O and error
// pointer.
struct pngexport {
    png_structp png = nullptr;
    png_infop info = nullptr;
    encodedpng* result = nullptr;  // where the bytes and messages go
    const bitmap* image = nullptr;
    const palette* srcpal = nullptr;
    std::uint8_t remap[256];
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
};

// libpng user write transform: rewrites the row being written from the
// bitmap's own row, through the record's remap table.
void remaprow(png_structp png, png_row_infop rowinfo, png_bytep row);
