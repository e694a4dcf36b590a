#include "bitmaparray.h"

// Placeholder until the reader lands.
bitmaparray::bitmaparray() {}
bitmaparray::~bitmaparray() {}
void bitmaparray::clear() {}
bool bitmaparray::read(std::FILE*) { return false; }
bool bitmaparray::load(const char*) { return false; }
