#include "palette.h"

// Placeholder until the palette table lands.
const pplset pplsets[pplsetcount] = {};
const palette* pal::getglobalpal(std::int32_t, const char*) { return nullptr; }
