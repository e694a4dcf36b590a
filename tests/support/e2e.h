// Helpers of the end-to-end tests: the console text the tools print for a
// bitmap, the files of a tree, and checking a written PNG against the bitmap
// it came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assetwriter.h"
#include "bitmap.h"
#include "palette.h"

// The tools' fixed console text.
extern const std::string fontbanner;
extern const std::string pictbanner;
extern const std::string packbanner;
extern const std::string completion;

// pictconv's two setting lines.
std::string pictsettings(const std::string& force, const std::string& setName);

// "Bitmap Flags = " with the names of the set bits, each followed by a blank.
std::string flagsline(std::uint32_t flags);

// The lines of one successful write: "attempting to write", the palette
// lookup (with its miss line when the set lacks the index) and the flags line.
std::string wrotelines(const std::string& outpath, const char* setName, std::int32_t index, std::uint32_t flags);

// Pixels that deflate cannot shrink: the PNG is about as large as the bitmap.
std::uint8_t noisepixel(std::uint32_t x, std::uint32_t y);

// The whole content of a file ("" when it cannot be read).
std::string readbytes(const std::filesystem::path& path);

// A file's content and modification time, to show that it was not touched.
struct filestate {
    std::string bytes;
    std::filesystem::file_time_type written;
    bool operator==(const filestate&) const = default;
};
filestate stateof(const std::filesystem::path& path);

// Every file below root, as '/'-separated paths relative to root.
std::set<std::string> treefiles(const std::string& root);

// The state of every file below root, by its treefiles name.
std::map<std::string, filestate> treestate(const std::string& root);

// Checks that the PNG at path shows image's pixels in the colours of the
// palette the tools would pick, with the transparency its flags ask for, and
// that pngcheck accepts it.
void expectpicture(const std::string& path, const assetwriter::storedbitmap& image, const char* setName,
                   std::uint32_t flags);

// Checks that output is header, then the blocks in any order (the walk
// follows the platform's listing order), then footer.
void expectblocks(const std::string& output, const std::string& header, std::vector<std::string> blocks,
                  const std::string& footer);
