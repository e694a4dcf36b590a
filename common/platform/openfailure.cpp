/*
 * Reports a failed open, with the path passed through plat::shownname.
 */
#include "openfailure.h"

#include <cstdio>
#include <string>

#include "terminalname.h"

void printopenfailure(const char* path, const char* mode)
{
    // Lives past the printf, whose path argument may point into it.
    std::string keep;
    std::printf("unable to open %s (%s)!\n", plat::shownname(path, stdout, keep), mode);
}
