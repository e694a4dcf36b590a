// The names of the PNG files the converters write for an asset file.
#pragma once

#include <cstdint>
#include <string>

#include "assetfile.h"

// The PNG of record number of the asset at assetpath (the tools' backslash
// form): a bitmap file's path with the text after its last "." replaced by
// "png" ("Tree.BMP" gives "Tree.png"); the records of an array or a font
// numbered "<path>.000.png", "<path>.001.png", ...  Empty when the
// converters write none: the name would not fit their path bound.
std::string pngname(const std::string& assetpath, assetkind kind, std::uint32_t number);
