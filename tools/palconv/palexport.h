// Writing palette sets out as files: DIR/<set>/<index>.<ext> in each chosen
// format and the set's picture DIR/<set>.png.
#pragma once

#include <string>
#include <vector>

#include "palette.h"
#include "palettefile.h"

struct exportoptions {
    std::string dir;
    std::vector<const pplset*> sets;
    std::vector<palfile::format> formats;
    bool force = false;  // replace files that stand at the names
};

// Writes every file; each failure is a line on standard error and the rest
// is still written.  One line on standard output per set done.  False when
// any file failed.
bool exportsets(const exportoptions& options);
