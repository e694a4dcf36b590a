#include "pngread.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace pngio {

namespace {

// Ancillary chunks are only skipped, but the library still holds each while
// it reads it: a hostile file must not make it hold much.
constexpr png_alloc_size_t chunkmemorylimit = 1u << 20;

struct reader {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool outofmemory = false;
    char message[200] = "";
};

void readdata(png_structp png, png_bytep into, std::size_t length)
{
    auto* from = static_cast<reader*>(png_get_io_ptr(png));
    if (length > from->size - from->at)
        png_error(png, "Read Error");
    std::memcpy(into, from->data + from->at, length);
    from->at += length;
}

void onerror(png_structp png, png_const_charp text)
{
    auto* from = static_cast<reader*>(png_get_error_ptr(png));
    std::snprintf(from->message, sizeof from->message, "%s", text ? text : "undefined");
    if (text && (std::strstr(text, "ut of memory") || std::strstr(text, "ut of Memory")))
        from->outofmemory = true;
    png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

// The two functions below are the only callers of the library that can raise
// an error, and hold nothing that needs a destructor, so the jump skips no
// clean-up: decode releases everything afterwards.

// Reads the chunks ahead of the image data and sets the transforms that
// give 8-bit RGBA.  False when the library raised an error.
bool readheader(reader& from, rgbaimage& out)
{
    if (setjmp(png_jmpbuf(from.png)))
        return false;
    png_set_read_fn(from.png, &from, readdata);
    png_set_chunk_malloc_max(from.png, chunkmemorylimit);
#ifdef PNG_HANDLE_AS_UNKNOWN_SUPPORTED
    // The chunks of text, profiles and other notes are skipped unread: for
    // these the library takes memory for the whole length a chunk declares
    // before it reads a byte of it, up to 2 GiB for a few bytes of file.
    static const png_byte notes[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(from.png, PNG_HANDLE_CHUNK_NEVER, notes, 8);
#endif
    png_read_info(from.png, from.info);

    out.width = png_get_image_width(from.png, from.info);
    out.height = png_get_image_height(from.png, from.info);
    out.colortype = png_get_color_type(from.png, from.info);
    out.bitdepth = png_get_bit_depth(from.png, from.info);
    out.interlaced = png_get_interlace_type(from.png, from.info) != PNG_INTERLACE_NONE;

    png_bytep trans = nullptr;
    int trnscount = 0;
    png_color_16p transcolour = nullptr;
    if (png_get_valid(from.png, from.info, PNG_INFO_tRNS) &&
        png_get_tRNS(from.png, from.info, &trans, &trnscount, &transcolour))
        out.trnsentries = out.colortype == PNG_COLOR_TYPE_PALETTE ? trnscount : 1;
    out.trnstranslucent = false;
    for (int i = 0; trans && out.colortype == PNG_COLOR_TYPE_PALETTE && i < out.trnsentries; ++i)
        out.trnstranslucent = out.trnstranslucent || (trans[i] != 0 && trans[i] != 255);
    png_colorp plte = nullptr;
    int pltecount = 0;
    if (png_get_valid(from.png, from.info, PNG_INFO_PLTE) && png_get_PLTE(from.png, from.info, &plte, &pltecount))
        out.plteentries = pltecount;
    out.hasalpha = (out.colortype & PNG_COLOR_MASK_ALPHA) != 0 || out.trnsentries > 0;

    png_set_expand(from.png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    png_set_scale_16(from.png);
#else
    png_set_strip_16(from.png);
#endif
    png_set_gray_to_rgb(from.png);
    png_set_add_alpha(from.png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(from.png);
    png_read_update_info(from.png, from.info);
    if (png_get_rowbytes(from.png, from.info) != std::size_t{out.width} * 4)
        png_error(from.png, "unexpected row layout");
    return true;
}

bool readpixels(reader& from, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(from.png)))
        return false;
    png_read_image(from.png, rows);
    png_read_end(from.png, nullptr);
    return true;
}

void readeachrow(reader& from, std::uint32_t height, png_bytep row, rowsink& sink)
{
    for (std::uint32_t y = 0; y < height; ++y) {
        png_read_row(from.png, row, nullptr);
        sink.row(y, row);
    }
    png_read_end(from.png, nullptr);
}

// The rows of a file that is not interlaced, one at a time into row.
bool readrows(reader& from, std::uint32_t height, png_bytep row, rowsink& sink)
{
    if (setjmp(png_jmpbuf(from.png)))
        return false;
    readeachrow(from, height, row, sink);
    return true;
}

// Takes memory for count bytes of pixels into out, the memory it held
// (held, of heldsize bytes) when that is enough.
bool takepixels(rgbaimage& out, std::unique_ptr<std::uint8_t[]>& held, std::size_t heldsize, std::size_t count)
{
    if (count <= heldsize) {
        out.rgba = std::move(held);
        out.capacity = heldsize;
        return true;
    }
    held.reset();
    out.rgba.reset(new (std::nothrow) std::uint8_t[count]);
    out.capacity = out.rgba ? count : 0;
    return out.rgba != nullptr;
}

}  // namespace

std::string decodeoutcome::describe() const
{
    switch (failure) {
    case decodefailure::none:
        return "read";
    case decodefailure::notpng:
        return "not a PNG file";
    case decodefailure::toolarge:
        return "too large";
    case decodefailure::outofmemory:
        return "out of memory";
    case decodefailure::malformed:
        break;
    }
    return "truncated or damaged (" + message + ")";
}

namespace {

// decode, and with sink decoderows.
decodeoutcome decodeimage(const void* data, std::size_t size, const decodelimits& limits, rgbaimage& out,
                          rowsink* sink) noexcept
{
    decodeoutcome outcome;
    std::unique_ptr<std::uint8_t[]> held = std::move(out.rgba);
    const std::size_t heldsize = out.capacity;
    out = rgbaimage();
    try {
        if (size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
            outcome.failure = decodefailure::notpng;
            return outcome;
        }
        reader from;
        from.data = static_cast<const unsigned char*>(data);
        from.size = size;
        from.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &from, onerror, onwarning);
        from.info = from.png ? png_create_info_struct(from.png) : nullptr;
        if (!from.info) {
            if (from.png)
                png_destroy_read_struct(&from.png, nullptr, nullptr);
            outcome.failure = decodefailure::outofmemory;
            return outcome;
        }

        bool done = readheader(from, out);
        const std::size_t rowbytes = std::size_t{out.width} * 4;
        if (done && (out.width > limits.maxwidth || out.height > limits.maxheight)) {
            outcome.failure = decodefailure::toolarge;
            done = false;
        } else if (done && sink && !out.interlaced) {
            if (!takepixels(out, held, heldsize, rowbytes)) {
                from.outofmemory = true;
                done = false;
            } else {
                done = readrows(from, out.height, out.rgba.get(), *sink);
            }
        } else if (done) {
            std::unique_ptr<png_bytep[]> rows;
            if (takepixels(out, held, heldsize, rowbytes * out.height))
                rows.reset(new (std::nothrow) png_bytep[out.height]);
            if (!rows) {
                from.outofmemory = true;
                done = false;
            } else {
                for (std::uint32_t r = 0; r < out.height; ++r)
                    rows[r] = out.rgba.get() + std::size_t{r} * rowbytes;
                done = readpixels(from, rows.get());
                if (done && sink)
                    for (std::uint32_t r = 0; r < out.height; ++r)
                        sink->row(r, rows[r]);
            }
        }
        png_destroy_read_struct(&from.png, &from.info, nullptr);
        if (!done && outcome.failure == decodefailure::none) {
            outcome.failure = from.outofmemory ? decodefailure::outofmemory : decodefailure::malformed;
            outcome.message = from.message;
        }
    } catch (const std::bad_alloc&) {
        outcome.failure = decodefailure::outofmemory;
    }
    if (!outcome) {
        out.rgba.reset();
        out.capacity = 0;
    }
    return outcome;
}

}  // namespace

decodeoutcome decode(const void* data, std::size_t size, const decodelimits& limits, rgbaimage& out) noexcept
{
    return decodeimage(data, size, limits, out, nullptr);
}

decodeoutcome decoderows(const void* data, std::size_t size, const decodelimits& limits, rgbaimage& out,
                         rowsink& sink) noexcept
{
    return decodeimage(data, size, limits, out, &sink);
}

}  // namespace pngio
