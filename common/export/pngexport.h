// Writing one bitmap as an indexed PNG file.
#pragma once

#include "bitmap.h"

// Writes image as a PNG file at path, with its palette from the set setName.
// Prints its own console lines.  The file at path is replaced in one step
// when the PNG is whole and left as it was on every failure.
void writepng(const char* path, bitmap& image, const char* setName) noexcept;
