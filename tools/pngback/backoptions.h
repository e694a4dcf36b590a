// What pngback's command line asks for.
#pragma once

#include <string>
#include <vector>

#include "backupname.h"
#include "colourmap.h"

struct backoptions {
    std::string setName = "Shell";              // the palette set of bitmap and array files
    back::mapmode mode = back::mapmode::exact;  // what becomes of a colour outside the palette
    bool flattenedok = false;                   // a PNG without alpha may make transparent pixels opaque
    bool dryrun = false;                        // say what would be written, write nothing
    backups backup = backups::none;             // how a replaced file is kept ("<name>~", "<name>.~1~")
    bool recursive = false;                     // a directory's whole subtree
    std::string output;                         // the folder written to; empty: the files themselves
    std::string changes;                        // the folder of the pictures of what changes; empty: none
    std::string from;                           // the working folder the PNGs are read from; empty: beside the files
    std::vector<std::string> paths;
};

// How many asset files were written (or would be, in a dry run), needed
// nothing, or could not be written, and how many files met in folders
// under an asset extension were no asset files.
struct backcounts {
    unsigned long written = 0;
    unsigned long unchanged = 0;
    unsigned long failed = 0;
    unsigned long notasset = 0;
    // Where two or more files failed, all refused for their colours, and
    // one setting maps every one of them: how it is given.
    std::string everyrefusedmaps;
};
