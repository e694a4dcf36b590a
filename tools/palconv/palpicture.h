// The picture of a palette set: its palettes side by side, each as a grid of
// 16 x 16 swatches, a transparent colour shown over a checkerboard.
#pragma once

#include <cstdio>

#include "palette.h"

// Writes the picture of set as an RGB PNG to file; false when the PNG
// library fails (it has then printed why on standard error).
bool writepicture(std::FILE* file, const pplset& set);
