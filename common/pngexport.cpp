#include "pngexport.h"

// Placeholder until the writer lands.
void writepng(const char*, bitmap&, const char*) {}
