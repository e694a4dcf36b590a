// The PATHs of pngback's command line: an asset file, or a folder whose
// asset files are taken as the converters select them (names beginning
// with "." skipped; with --recursive, the whole subtree).
#pragma once

#include <string>

#include "backoptions.h"
#include "outputtree.h"

// Puts back every asset file the PATHs name, counting the outcomes.  tree
// is the --output folder, or null for writing the files in place; changes
// the --changes folder, or null.
backcounts putbackpaths(const backoptions& options, plat::outputtree* tree, plat::outputtree* changes = nullptr);
