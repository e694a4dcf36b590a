// The picture of a palette set: its palettes side by side, each as a grid of
// 16 x 16 swatches under its index, every swatch half the colour as it is
// and half the colour over a checkerboard, as its alpha shows it.
#pragma once

#include <string>

#include "palette.h"

// The picture of set as an RGB PNG.  Throws std::bad_alloc when memory runs
// short (the only way the PNG library can fail on it).
std::string picture(const pplset& set);
