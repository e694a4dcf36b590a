// Reading any PNG, whatever its colour type, bit depth, transparency or
// interlacing, into 8-bit RGBA pixels through libpng's read side.  The bytes
// come from memory: this layer opens no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pngio {

// Bounds a caller puts on what it will decode: a larger picture is refused
// after its header, before any pixel memory is taken.
struct decodelimits {
    std::uint32_t maxwidth = 1u << 16;
    std::uint32_t maxheight = 1u << 16;
};

// What a decode gives.  width and height are filled in as soon as the header
// has been read, so that a refusal for size can name them.
struct rgbaimage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // As stored in the file.
    int colortype = 0;  // PNG_COLOR_TYPE_*
    int bitdepth = 0;
    bool interlaced = false;
    // The file carries alpha: an alpha channel or a tRNS chunk.
    bool hasalpha = false;
    // Entries of a tRNS chunk (0 without one); for an indexed file, how many
    // palette entries it gives an alpha value.
    int trnsentries = 0;
    // An indexed file's tRNS gives some entry an alpha strictly between 0
    // and 255 (a tRNS colour is on or off by nature).
    bool trnstranslucent = false;
    // Entries of the PLTE chunk (0 without one).
    int plteentries = 0;
    // An indexed file's colour table: its first plteentries entries are the
    // PLTE's red, green and blue with the tRNS alpha (255 beyond the tRNS).
    std::uint8_t table[256][4] = {};
    // width x height pixels of red, green, blue and alpha, row after row, top
    // row first; opaque (255) wherever the file carries no alpha.
    std::unique_ptr<std::uint8_t[]> rgba;
    // The bytes rgba holds room for: a decode into the same image takes
    // that memory again when the new picture fits.
    std::size_t capacity = 0;
    // The rows went to a sink as palette indices (rowsink::indexrow), not
    // as RGBA: rgba then holds indices, one byte a pixel.
    bool indexrows = false;

    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const
    {
        return rgba.get() + (std::size_t{y} * width + x) * 4;
    }
};

enum class decodefailure {
    none,
    notpng,       // the bytes do not start with the PNG signature
    toolarge,     // wider or higher than the limits (width and height are set)
    outofmemory,  // the pixels or the library's memory could not be had
    malformed,    // anything else the library refused: message says what
};

struct decodeoutcome {
    decodefailure failure = decodefailure::none;
    // For malformed: the library's own message ("IDAT: CRC error", ...).
    std::string message;

    explicit operator bool() const { return failure == decodefailure::none; }
    // One phrase for a console line: "not a PNG file", "truncated or
    // damaged (Read Error)", ...
    std::string describe() const;
};

// Decodes size bytes at data into out, whose pixel memory is used again
// when it is large enough.  Never throws; prints nothing.  16-bit
// samples are scaled to 8 bits; grey is widened to RGB; palette indices and
// tRNS are expanded; no gamma or colour correction is applied, so the values
// are the ones stored.  Compressed image data that goes on after the last
// row (or ends badly there) makes the file damaged, and is not inflated: a
// decode costs what the file's size and its pixels cost, never what its
// compressed stream claims.
decodeoutcome decode(const void* data, std::size_t size, const decodelimits& limits, rgbaimage& out) noexcept;

// Takes the rows of a picture as decoderows reads them.
class rowsink {
public:
    rowsink() = default;
    rowsink(const rowsink&) = delete;
    rowsink& operator=(const rowsink&) = delete;
    virtual ~rowsink() = default;
    // Row y of width RGBA pixels, the rows in order from 0 to height - 1;
    // the header fields of the image decoded into are set by then.
    virtual void row(std::uint32_t y, const std::uint8_t* rgba) noexcept = 0;
    // A sink that can take an indexed picture's rows as stored says so:
    // such a picture's rows then come to indexrow instead, one palette
    // index a pixel whatever the bit depth, each standing for its entry of
    // the image's table (an index beyond the PLTE for opaque black, as the
    // RGBA rows show it).  Nothing is expanded, so this costs less.
    virtual bool takesindices() const noexcept { return false; }
    virtual void indexrow(std::uint32_t y, const std::uint8_t* indices) noexcept
    {
        (void)y;
        (void)indices;
    }
};

// Decodes as decode does, but hands each row to sink as it is read instead
// of keeping the whole picture (as indices when the sink takes them and
// the picture is indexed): out.rgba holds one row (the whole picture
// of an interlaced file, whose rows are whole only at its last pass), its
// memory used again as by decode.  The rows come before the rest of the
// file is checked: they count only when the outcome is success.
decodeoutcome decoderows(const void* data, std::size_t size, const decodelimits& limits, rgbaimage& out,
                         rowsink& sink) noexcept;

}  // namespace pngio
