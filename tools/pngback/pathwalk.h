// The PATHs of pngback's command line: an asset file, or a folder whose
// asset files are taken as the converters select them (names beginning
// with "." skipped; with --recursive, the whole subtree).
#pragma once

#include <string>

#include "backoptions.h"
#include "outputtree.h"

// Whether dir, a folder written into (the output folder, or that of
// --changes, named what in the line), stands apart from the PATHs.
// inside, with why, when it is a folder PATH or lies inside one (wherever
// its path's spelling says it is), or when a PATH would land on itself
// below it (-o . art); unknown, with why, when the folders' identities
// cannot be learnt (no access, or an error), which refuses the run as
// well.  Nothing is written unless it is apart.
enum class apartness { apart, inside, unknown };
apartness outputapart(const std::string& dir, const char* what, const backoptions& options, std::string& why);

// Puts back every asset file the PATHs name, counting the outcomes.  tree
// is the --output folder, or null for writing the files in place; changes
// the --changes folder, or null.
backcounts putbackpaths(const backoptions& options, plat::outputtree* tree, plat::outputtree* changes = nullptr);
