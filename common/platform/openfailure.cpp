#include "openfailure.h"

#include <cstdio>

void printopenfailure(const char* path, const char* mode) { std::printf("unable to open %s (%s)!\n", path, mode); }
