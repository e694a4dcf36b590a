// Putting the edited PNGs of one asset file back into it: each bitmap's PNG
// read and mapped onto its palette, the file written when any pixel
// changed, and the file's console lines.
#pragma once

#include <string>

#include "assetfile.h"
#include "assetwrite.h"
#include "backoptions.h"

enum class fileresult { written, unchanged, failed };

// The asset at assetpath (the tools' backslash form), named name in its
// folder.  Prints one line on standard output, and one line for each
// problem on standard error.  In a dry run, written means it would be.
fileresult putback(const std::string& assetpath, const char* name, assetkind kind, const assetplace& place,
                   const backoptions& options) noexcept;
