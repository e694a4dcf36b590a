// The bitmaps of one asset file whose PNG is not there: the words the
// file's line gives them, and the PNGs that stand in their folder at the
// same name in another letter case, which are not taken for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "assetfile.h"

struct missingpngs {
    std::vector<std::string> names;  // the PNGs' names (without their folder), in record order

    bool empty() const { return names.empty(); }

    // What the file's line says of them, for a file of kind with bitmaps
    // records: "no PNG (Tree.png), left as it is" for a bitmap file, whose
    // one bitmap is missing; for an array or a font the part added to its
    // line, "3 of 12 bitmaps have no PNG (icons.pba.004.png, ...)".
    std::string said(assetkind kind, std::size_t records) const;

    // One problem line for each file of the asset's folder (assetpath is
    // the asset, in the tools' backslash form) whose name is one of names
    // in another letter case, as where names are case-sensitive: such a
    // file is not the PNG.  The folder is listed once; one that cannot be
    // listed is passed over.  Never throws.
    void namelettercase(const std::string& assetpath) const noexcept;
};
