// The benchmark corpus: font files, textures, large pictures and sprite
// packs of realistic shape, made from a fixed seed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "assetwriter.h"

namespace corpus {

enum class kind { font, picture, pack };
constexpr int kindcount = 3;

struct file {
    kind type = kind::font;
    std::string name;  // relative to the corpus root, '/' separated
    std::vector<assetwriter::storedbitmap> bitmaps;
};

// The subdirectory holding the files of one kind; each tool walks one.
const char* subdir(kind type);

// The palette set the tool of this kind is run with.
const char* setname(kind type);

// Calls each for every file of the corpus at this scale (1 makes about 50
// million pixels), in a fixed order.  Every file is seeded on its own, so a
// smaller scale makes a prefix of each kind's files of a larger one.
void generate(double scale, const std::function<void(const file&)>& each);

// The font tree: the first `files` font files of the corpus (the same
// glyphs), named "fonttree/g<NN>/<plain|bold>/fontNNN.pft", eight to a
// folder, for fontconv to walk recursively.
constexpr const char* fonttreedir = "fonttree";
void fonttree(int files, const std::function<void(const file&)>& each);

// The file as stored on disk.
std::string filebytes(const file& item);

// The relative name of the PNG that the tool writes for bitmap i of item.
std::string outputname(const file& item, std::size_t i);

}  // namespace corpus
