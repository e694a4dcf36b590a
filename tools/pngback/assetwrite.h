// Putting a new asset file in place: whole or not at all, through the same
// placing as the converters' PNGs (never through a link; the replaced
// file's permissions, owner, access list and attributes kept).
#pragma once

#include <string>
#include <vector>

#include "backupname.h"
#include "fileidentity.h"
#include "inputbytes.h"
#include "outputtree.h"

// Where a changed asset file goes: over itself, or with tree, into the
// tree at relative (its folders as mirroredpath gives them, see mirrorpath.h).
// With changes (--changes), the pictures of what changes in its bitmaps go
// into that tree at the same relative.
struct assetplace {
    plat::outputtree* tree = nullptr;
    std::string relative;
    plat::outputtree* changes = nullptr;
};

// Writes bytes as the asset at assetpath (the tools' backslash form), whose
// name is name, at place; over itself only while it is still the file of
// identity old (read from it), not one changed meanwhile; a file that it
// replaces is kept as backup asks.  path receives the path written.  False
// when nothing was written, with why in problem (empty when memory ran
// out); whatever stood at the name, and at its backup's, is then as it was.
// Never throws.
bool writeasset(const std::string& assetpath, const char* name, const plat::bytebuffer& bytes,
                const plat::fileidentity& old, const assetplace& place, backups backup, std::string& path,
                std::string& problem) noexcept;
