// The seeds of the pngback fuzz target: PNGs of the converters' own writer
// and of libpng's in other colour types, depths and interlacing, with the
// first byte that picks each run (pngbackrun.h), and damaged ones.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> pngbackseeds();
