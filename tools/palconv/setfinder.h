// Which palette set suits a tree: for the asset files under some paths,
// the palettes their bitmaps name and, per set, how many bitmaps would
// fall back to the set's first palette.
#pragma once
#include <string>
#include <vector>

struct setsearch {
    std::vector<std::string> paths;  // asset files or folders, as typed
    bool recursive = false;          // folders' subfolders too
};

// Prints the report on standard output and every file that cannot be read
// on standard error.  Returns the exit status: 0, or 1 when a file could
// not be read.
int findsets(const setsearch& search);
