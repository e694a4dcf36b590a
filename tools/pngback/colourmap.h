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

// What a picture's file can say of alpha, which decides how its pixels are
// compared with the colours of the indices.
enum class alphakind {
    none,     // no alpha at all (RGB or grey without tRNS): red, green and blue alone count
    onoff,    // alpha 0 and 255 only: an indexed file whose tRNS holds only those, or a tRNS colour
    full,     // translucency too: an indexed file whose tRNS has an entry strictly between 0 and 255
    channel,  // an alpha channel: onoff or full, known only once every row is seen
};

// The alphakind of a decoded picture's file.
alphakind alphakindof(const pngio::rgbaimage& picture) noexcept;

struct mapstats {
    std::uint64_t changed = 0;  // pixels whose index differs from the bitmap's current one
    // Pixels whose colour is no index's colour: in exact mode the problem,
    // in the other modes how many were mapped to a nearby colour.
    std::uint64_t outside = 0;
    std::uint32_t firstx = 0, firsty = 0;  // the first such pixel, in row order
    std::uint8_t firstrgba[4] = {};
    // In a picture without alpha: pixels whose index is transparent or
    // translucent and whose colour is not that index's red, green and blue
    // (a picture saved without alpha, or flattened, shows them so).  They
    // are mapped as any other pixel; whether that may be is the caller's
    // choice.
    std::uint64_t flattened = 0;
};

enum class mapoutcome { mapped, outside, outofmemory };

// Maps picture (same width and height as image: the caller checked) onto
// indices.  Row r's width bytes go to out + r * image.stride; the caller has
// filled out with the bitmap's own pixel bytes (stride * height), so the
// padding behind each row is kept; out may be the bitmap's own buffer.
//
// For each pixel, in order:
//  1. its colour equals colours[current index]: the index stays;
//  2. otherwise the lowest index of exactly that colour;
//  2. in a picture of on/off alpha, where the current index is translucent
//     (alpha strictly between 0 and 255), which such a picture cannot show:
//     the index stays when the pixel's alpha is 0 and the index's below
//     128, or when the pixel's red, green and blue are the index's.  An
//     editor that keeps only on/off alpha rounds a translucent pixel so (to
//     its one transparent colour, or opaque in its own colour);
//  3. otherwise the lowest index of exactly that colour; in a picture of
//     on/off alpha, for an opaque pixel, else the lowest translucent index
//     of its red, green and blue (painted in that index's colour);
//  4. otherwise, for a pixel of alpha 0, which shows no colour at all: the
//     current index if its alpha is 0, else the lowest index of alpha 0;
//  5. otherwise nearest or dither, or in exact mode the pixel counts as
//     outside and its byte in out is left as it was.
// A picture of alphakind none is compared on red, green and blue alone
// throughout (its alpha is 255 everywhere and says nothing).  A picture of
// an alpha channel is of on/off alpha when no pixel's alpha lies strictly
// between 0 and 255: it is mapped as one of full alpha, and mapped again
// when that turns out wrong where it matters.
//
// Returns outside in exact mode when any pixel is outside (stats says how
// many and the first), outofmemory when the scratch memory of nearest or
// dither could not be had.  Never throws, prints nothing; the bytes written
// depend on nothing but the arguments.
mapoutcome mappicture(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture,
                      mapmode mode, std::uint8_t* out, mapstats& stats) noexcept;

// The same mapping a row at a time, for a picture whose rows come as they
// are decoded: rows 0 to image.height - 1 in order, each image.width RGBA
// pixels; kind is alphakindof the picture.  Once every row is mapped, a
// mapping that again() asks for is done anew, from the first row, by a
// rowmapper of alphakind onoff; the bytes written, the stats and the
// outcome are then those of mappicture.
class rowmapper {
public:
    rowmapper(const std::uint8_t colours[256][4], const bitmap& image, alphakind kind, mapmode mode,
              std::uint8_t* out, mapstats& stats) noexcept;
    ~rowmapper();
    rowmapper(const rowmapper&) = delete;
    rowmapper& operator=(const rowmapper&) = delete;

    // Maps row y.  False when scratch memory could not be had; the mapping
    // is then over.
    bool maprow(std::uint32_t y, const std::uint8_t* pixels) noexcept;
    // Once every row is mapped: mapped, or outside in exact mode when any
    // pixel is outside.
    mapoutcome outcome() const noexcept;
    // Once every row is mapped, for a picture of an alpha channel: no pixel
    // had alpha strictly between 0 and 255, so the picture is one of on/off
    // alpha, and pixels that rule keeps were mapped otherwise.
    bool again() const noexcept;
    // The picture's alpha as the rows showed it: a channel resolved to
    // onoff or full once every row is mapped.
    alphakind resolved() const noexcept;

private:
    struct state;
    std::unique_ptr<state> state_;
    const bitmap& image_;
    std::uint8_t* out_;
    mapstats& stats_;
    mapmode mode_;
    alphakind kind_;
    bool failed_ = false;
    bool sawtranslucent_ = false;  // a pixel of alpha strictly between 0 and 255
    std::uint64_t onoffkept_ = 0;  // pixels the on/off rule keeps, mapped otherwise
};

}  // namespace back
