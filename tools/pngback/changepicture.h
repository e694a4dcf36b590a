// The picture of what changes in a bitmap (--changes): the new picture,
// its pixels that keep their index faded, those that change in full, and
// those whose colour was outside the palette in a colour of their own, so
// that an artist sees at a glance what an editor moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assetwrite.h"
#include "bitmap.h"

// A bitmap that changes: its number in its file, the colours of its
// indices as its PNG shows them, and the mark of each pixel
// (back::pixelmark, width bytes a row).
struct changedbitmap {
    std::size_t record = 0;
    std::uint8_t colours[256][4] = {};
    std::vector<std::uint8_t> marks;
};

// The colour the picture gives an approximated pixel: magenta, opaque.
constexpr std::uint8_t approximatedcolour[4] = {255, 0, 255, 255};

// The colours of the checkerboard of an erased pixel (one that changed to
// an index of alpha 0): pixel (x, y) takes erasedcolours[(x + y) % 2],
// light grey and white, opaque.
constexpr std::uint8_t erasedcolours[2][4] = {{192, 192, 192, 255}, {255, 255, 255, 255}};

// The picture's pixels, 8-bit RGBA, width * height of them: a kept pixel
// in its index's colour at a third of its alpha; a changed pixel in its new
// index's red, green and blue, opaque, or in erasedcolours where that
// index has alpha 0 (erased); an approximated pixel in approximatedcolour.  pixels are the bitmap's new
// indices, stride bytes a row.
std::vector<std::uint8_t> drawchanges(const bitmap& image, const std::uint8_t* pixels, const changedbitmap& changed);

// Writes the picture of changed, of image whose new indices are pixels, as
// the PNG named name (without its folder) at place.relative below
// place.changes, as every output is written (whole or not at all, never
// through a link).  The bitmap's own PNG, name in the folder pngfolder, is
// never replaced: a picture that would land on it is refused.  The picture
// is no more readable than source, the asset file it shows.  False, with
// why in problem (empty when memory ran out), when it could not be
// written.  Never throws.
bool writechanges(const bitmap& image, const std::uint8_t* pixels, const changedbitmap& changed,
                  const std::string& pngfolder, const std::string& name, const assetplace& place,
                  const plat::fileidentity& source, std::string& problem) noexcept;
