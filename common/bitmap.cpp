#include "bitmap.h"

// Placeholder until the reader lands.
void bitmap::reset() { pixels.reset(); paletteIndex = -1; }
bool bitmap::read(std::FILE*) { reset(); return false; }
bool bitmap::load(const char*) { return false; }
