// What pngback's command line asks for.
#pragma once

#include <string>
#include <vector>

#include "colourmap.h"

struct backoptions {
    std::string setName = "Shell";              // the palette set of bitmap and array files
    back::mapmode mode = back::mapmode::exact;  // what becomes of a colour outside the palette
    bool flattenedok = false;                   // a PNG without alpha may make transparent pixels opaque
    bool dryrun = false;                        // say what would be written, write nothing
    bool backup = false;                        // keep a replaced file as "<name>~"
    bool recursive = false;                     // a directory's whole subtree
    std::string output;                         // the folder written to; empty: the files themselves
    std::vector<std::string> paths;
};

// How many asset files were written (or would be, in a dry run), needed
// nothing, or could not be written.
struct backcounts {
    unsigned long written = 0;
    unsigned long unchanged = 0;
    unsigned long failed = 0;
};
