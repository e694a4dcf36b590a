// The working folder: with NOLVARCONV_OUTPUT naming a folder, the converters
// write each PNG below it at the path it would have had beside its input,
// mirrored as pngback's --output mirrors paths (mirrorpath.h: the tree's
// path as given, a leading separator dropped), and write nothing into the
// tree, which may be read-only.  The folders on the way are made as the
// PNGs need them, and no step below the working folder follows a link.
//
// Read once in main, before anything is converted; only read afterwards,
// on the main thread.
#pragma once

#include <optional>
#include <string>

#include "boundedformat.h"
#include "dirscope.h"

namespace workfolder {

constexpr const char* variable = "NOLVARCONV_OUTPUT";

// For a converter's main, before anything is converted: when the variable
// is set and not empty, the PNGs of the walk of tree (its path as given)
// go below that folder, which is made when missing (its parent must
// exist).  A folder that is the tree, lies inside it or holds it, as the
// folders are (not as their paths are spelt), or one that cannot be told
// apart from the tree or cannot be made, is refused with one line on
// standard error ("<tool>: ..."): false, and nothing may be converted.
bool loadfromenvironment(const char* tool, const char* tree);

// Where the PNGs of one input go.  Made by the driver for the input file
// name in dir (as the walk composed it from the tree), whose path is
// inputpath; lives while the input's PNGs are handed out.
class pngplace {
public:
    pngplace(const char* dir, const char* name, const char* inputpath) noexcept;
    pngplace(const pngplace&) = delete;
    pngplace& operator=(const pngplace&) = delete;

    // The text the PNGs' names are made from, as from the input's path:
    // the input's path itself, or its place in the working folder
    // ("<folder>\art\Tree.bmp" for art/Tree.bmp).
    const char* base() const noexcept { return base_; }

    // Before a PNG is handed out: makes the folders of the place where
    // missing and holds the place's folder, so that the PNGs are written in
    // it (a directory scope) until the input is done.  False when the
    // folder cannot be had (a link or a file at one of its names, no
    // access, a path beyond the tools' bound): the PNG is then refused as
    // a name that cannot be opened.
    bool ready() noexcept;

private:
    const char* base_;
    char composed_[pathbuffersize] = "";
    std::string relative_;  // the place's folder below the working folder
    bool whole_ = true;     // the place was composed whole
    std::optional<plat::dirscope> scope_;
};

}  // namespace workfolder
