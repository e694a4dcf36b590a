#include "fontfile.h"

// Placeholder until the reader lands.
bool fontfile::load(const char*) { return false; }
