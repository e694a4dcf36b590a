#include "colortables.h"

// Placeholder until the colour compaction lands.
int compactcolors(const bitmap&, std::uint8_t[256], std::uint8_t[256]) { return 0; }
void buildtables(const std::uint8_t[256], int, const palette&, std::uint32_t, png_color[256], std::uint8_t[256]) {}
void remaprow(png_structp, png_row_infop, png_bytep) {}
