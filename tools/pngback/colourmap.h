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

// What a picture's file says of its transparent pixels beyond their alpha.
struct picturetraits {
    // Its transparency is a colour key (a truecolour or grey file with a
    // tRNS colour): every pixel of that colour reads as alpha 0.
    bool colourkey = false;
    // An indexed file whose colour table holds two or more distinct
    // entries of alpha 0, each exactly the colour of an index: the colour
    // of a transparent pixel names which transparent index it is.
    bool clearcolourskept = false;
};

// The picturetraits of a decoded picture's file (its header fields and
// colour table) for a bitmap whose indices show colours.
picturetraits picturetraitsof(const pngio::rgbaimage& picture, const std::uint8_t colours[256][4]) noexcept;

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
    // In a picture without alpha: pixels whose index is transparent or
    // translucent and whose colour is not that index's red, green and blue
    // (a picture saved without alpha, or flattened, shows them so).  They
    // are mapped as any other pixel; whether that may be is the caller's
    // choice.
    std::uint64_t flattened = 0;
    // Of those, the pixels whose colour is outside the palette, and the
    // colour of the first one met.
    std::uint64_t flattenedoutside = 0;
    std::uint8_t flattenedrgba[4] = {};
    // Pixels no index can show, counted in outside too: of alpha 0 where
    // no index has alpha 0 (erased), and opaque where every index has alpha
    // 0 (painted).  No mode maps them.
    std::uint64_t erasednoclear = 0;
    std::uint64_t paintednoshown = 0;
    // In a picture of a colour key: pixels that read as transparent by it,
    // kept because their index is opaque in exactly the key's colour, and
    // that colour (red, green, blue).
    std::uint64_t keyed = 0;
    std::uint8_t keyrgb[3] = {};
};

// crossing: some pixel no index can show (erasednoclear or paintednoshown),
// in any mode.
enum class mapoutcome { mapped, outside, crossing, outofmemory };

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
//  2. in a picture of on/off alpha, where the current index is translucent
//     (alpha strictly between 0 and 255), which such a picture cannot show:
//     the index stays when the pixel's alpha is 0 and the index's below
//     128, or when the pixel's red, green and blue are the index's.  An
//     editor that keeps only on/off alpha rounds a translucent pixel so (to
//     its one transparent colour, or opaque in its own colour).  Where
//     every index has alpha 0, an index stays when the pixel is opaque in
//     its red, green and blue: such a picture keeps one transparent colour
//     and shows the other indices opaque, and nothing painted could show;
//  3. a pixel of alpha 0, which shows no colour at all, keeps a current
//     index of alpha 0, whatever colour an editor stored behind it; only
//     in an indexed picture whose table keeps the transparent colours as
//     written (clearcolourskept) does it take the lowest index of exactly
//     its colour, another transparent one.  In a picture of a colour key
//     it keeps a current index opaque in its red, green and blue (counted
//     as keyed): the key cannot tell such a pixel from an erased one;
//  4. otherwise the lowest index of exactly that colour; in a picture of
//     on/off alpha, for an opaque pixel, else the lowest translucent index
//     of its red, green and blue (painted in that index's colour);
//  5. otherwise, for a pixel of alpha 0 (erased): the lowest index of
//     alpha 0;
//  6. otherwise nearest or dither, or in exact mode the pixel counts as
//     outside and its byte in out is left as it was.  Nearest and dither
//     map colour, never transparency: an opaque pixel never takes an index
//     of alpha 0 while some index has another alpha, and a pixel of alpha
//     0 where no index has alpha 0, or an opaque one where every index
//     has, is left as it was in every mode (erasednoclear, paintednoshown;
//     the outcome is crossing).
// A picture of alphakind none is compared on red, green and blue alone
// throughout (its alpha is 255 everywhere and says nothing).  A picture of
// an alpha channel is of on/off alpha when no pixel's alpha lies strictly
// between 0 and 255: it is mapped as one of full alpha, and mapped again
// when that turns out wrong where it matters.
//
// Returns crossing when a pixel no index can show was met, outside in
// exact mode when any pixel is outside (stats says how many and the
// first), outofmemory when the scratch memory of nearest or
// dither could not be had.  Never throws, prints nothing; the bytes written
// depend on nothing but the arguments.
// marks, when not null, receives each pixel's pixelmark as rowmapper gives
// them (width bytes a row), whatever it held.
mapoutcome mappicture(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture,
                      mapmode mode, std::uint8_t* out, mapstats& stats, std::uint8_t* marks = nullptr) noexcept;

// The same mapping a row at a time, for a picture whose rows come as they
// are decoded: rows 0 to image.height - 1 in order, each image.width RGBA
// pixels; kind is alphakindof the picture.  Once every row is mapped, a
// mapping that again() asks for is done anew, from the first row, by a
// rowmapper of alphakind onoff; the bytes written, the stats and the
// outcome are then those of mappicture.
// marks, when not null, holds image.width bytes a row for every row, all
// kept (0) to begin with; each pixel that does not keep its index gets its
// pixelmark there.  Only pixels that need more than a look at their current
// index's colour are marked, so the marks cost nothing when not asked for.
class rowmapper {
public:
    rowmapper(const std::uint8_t colours[256][4], const bitmap& image, alphakind kind, mapmode mode,
              std::uint8_t* out, mapstats& stats, std::uint8_t* marks = nullptr,
              const picturetraits& traits = {}) noexcept;
    ~rowmapper();
    rowmapper(const rowmapper&) = delete;
    rowmapper& operator=(const rowmapper&) = delete;

    // Maps row y.  False when scratch memory could not be had; the mapping
    // is then over.
    bool maprow(std::uint32_t y, const std::uint8_t* pixels) noexcept;
    // Maps row y of an indexed picture, given as image.width indices into
    // its table of 256 RGBA entries: the same as maprow of the RGBA row
    // those entries make, without that row being made.
    bool maprowindexed(std::uint32_t y, const std::uint8_t* indices, const std::uint8_t table[256][4]) noexcept;
    // Once every row is mapped: crossing when a pixel no index can show
    // was met, else mapped, or outside in exact mode when any pixel is
    // outside.
    mapoutcome outcome() const noexcept;
    // Once every row is mapped, for a picture of an alpha channel: no pixel
    // had alpha strictly between 0 and 255, so the picture is one of on/off
    // alpha, and pixels that rule keeps were mapped otherwise.
    bool again() const noexcept;
    // The picture's alpha as the rows showed it: a channel resolved to
    // onoff or full once every row is mapped.
    alphakind resolved() const noexcept;

private:
    template <class source>
    bool maprowfrom(std::uint32_t y, const source& pixels) noexcept;

    struct state;
    std::unique_ptr<state> state_;
    const bitmap& image_;
    std::uint8_t* out_;
    std::uint8_t* marks_;
    mapstats& stats_;
    mapmode mode_;
    alphakind kind_;
    bool failed_ = false;
    bool sawtranslucent_ = false;  // a pixel of alpha strictly between 0 and 255
    std::uint64_t onoffkept_ = 0;  // pixels the on/off rule keeps, mapped otherwise
};

}  // namespace back
