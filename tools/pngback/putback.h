// Putting the edited PNGs of one asset file back into it: each bitmap's PNG
// read and mapped onto its palette, the file written when any pixel
// changed, and the file's console lines.
#pragma once

#include <string>
#include <vector>

#include "assetfile.h"
#include "assetwrite.h"
#include "backoptions.h"
#include "outsidehint.h"
#include "pngread.h"

// The buffers one file leaves to the next: the asset file's bytes, a PNG
// file's bytes and its decoded picture, kept at the largest size met so
// far, so that the next file neither takes their memory anew nor touches
// fresh pages.
struct backscratch {
    std::vector<unsigned char> assetbytes;
    std::vector<unsigned char> pngbytes;
    pngio::rgbaimage picture;
    // The files refused only for colours the setting used does not take,
    // and the settings under which all of them map.
    unsigned long colourrefused = 0;
    settingmask mapsunder = settingmask().set();
};

enum class fileresult { written, unchanged, failed };

// The asset at assetpath (the tools' backslash form), named name in its
// folder.  Prints one line on standard output, and one line for each
// problem on standard error.  In a dry run, written means it would be.
// scratch holds the buffers, from one call to the next.
fileresult putback(const std::string& assetpath, const char* name, assetkind kind, const assetplace& place,
                   const backoptions& options, backscratch& scratch) noexcept;
