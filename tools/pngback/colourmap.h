// Mapping the pixels of an edited picture back onto the palette indices of
// the bitmap it was made from.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap.h"
#include "pngread.h"

namespace back {

// What to do with a pixel whose colour is no index's colour: count it as a
// problem (exact), take the index of the nearest colour (nearest), or the
// same with the difference carried on to the pixels not yet mapped (dither).
enum class mapmode { exact, nearest, dither };

struct mapstats {
    std::uint64_t changed = 0;  // pixels whose index differs from the bitmap's current one
    // Pixels whose colour is no index's colour: in exact mode the problem,
    // in the other modes how many were mapped to a nearby colour.
    std::uint64_t outside = 0;
    // Of those mapped to a nearby colour, the pixels whose nearest index is
    // the one they had (a shade the palette shows as that very index).
    std::uint64_t outsidekept = 0;
    std::uint32_t firstx = 0, firsty = 0;  // the first such pixel, in row order
    std::uint8_t firstrgba[4] = {};
};

enum class mapoutcome { mapped, outside, outofmemory };

// What became of one pixel, for a picture of what changes: its index kept,
// changed to the index of exactly its colour, or taken from a colour
// outside the palette by nearest or dither (whether or not the index it
// took is another).
enum pixelmark : std::uint8_t { kept = 0, changed = 1, approximated = 2 };

// Maps picture (same width and height as image: the caller checked) onto
// indices.  Row r's width bytes go to out + r * image.stride; the caller has
// filled out with the bitmap's own pixel bytes (stride * height), so the
// padding behind each row is kept; out may be the bitmap's own buffer.
//
// For each pixel, in order:
//  1. its colour equals colours[current index]: the index stays;
//  2. otherwise the lowest index of exactly that colour;
//  3. otherwise, for a pixel of alpha 0, which shows no colour at all: the
//     current index if its alpha is 0, else the lowest index of alpha 0;
//  4. otherwise nearest or dither, or in exact mode the pixel counts as
//     outside and its byte in out is left as it was.
// A picture with !picture.hasalpha is compared on red, green and blue alone
// throughout (its alpha is 255 everywhere and says nothing).
//
// Returns outside in exact mode when any pixel is outside (stats says how
// many and the first), outofmemory when the scratch memory of nearest or
// dither could not be had.  Never throws, prints nothing; the bytes written
// depend on nothing but the arguments.
mapoutcome mappicture(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture,
                      mapmode mode, std::uint8_t* out, mapstats& stats) noexcept;

// The same mapping a row at a time, for a picture whose rows come as they
// are decoded: rows 0 to image.height - 1 in order, each image.width RGBA
// pixels; withalpha says whether the picture carries alpha (its hasalpha).
// The bytes written, the stats and the outcome are those of mappicture.
// marks, when not null, holds image.width bytes a row for every row, all
// kept (0) to begin with; each pixel that does not keep its index gets its
// pixelmark there.  Only pixels that need more than a look at their current
// index's colour are marked, so the marks cost nothing when not asked for.
class rowmapper {
public:
    rowmapper(const std::uint8_t colours[256][4], const bitmap& image, bool withalpha, mapmode mode,
              std::uint8_t* out, mapstats& stats, std::uint8_t* marks = nullptr) noexcept;
    ~rowmapper();
    rowmapper(const rowmapper&) = delete;
    rowmapper& operator=(const rowmapper&) = delete;

    // Maps row y.  False when scratch memory could not be had; the mapping
    // is then over.
    bool maprow(std::uint32_t y, const std::uint8_t* pixels) noexcept;
    // Once every row is mapped: mapped, or outside in exact mode when any
    // pixel is outside.
    mapoutcome outcome() const noexcept;

private:
    struct state;
    std::unique_ptr<state> state_;
    const bitmap& image_;
    std::uint8_t* out_;
    std::uint8_t* marks_;
    mapstats& stats_;
    mapmode mode_;
    bool failed_ = false;
};

}  // namespace back
