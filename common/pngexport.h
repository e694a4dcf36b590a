// Writing one bitmap as an indexed PNG file.
#pragma once

#include <cstdint>
#include <cstdio>

#include <png.h>

#include "bitmap.h"
#include "palette.h"

// The per-output record; libpng carries its address as the I/O pointer.
struct pngexport {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    const bitmap* image = nullptr;
    const palette* srcpal = nullptr;
    std::uint8_t remap[256];
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
};

// Writes image as a PNG file at path, with its palette from the set setName.
// Prints its own console lines.  The file at path is replaced in one step
// when the PNG is whole and left as it was on every failure.
void writepng(const char* path, bitmap& image, const char* setName) noexcept;
