#include "pngread.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pngio {

namespace {

// Ancillary chunks are only skipped, but the library still holds each while
// it reads it: a hostile file must not make it hold much.
constexpr png_alloc_size_t chunkmemorylimit = 1u << 20;

// The chunk whose data libpng is reading when it warns.
constexpr png_uint_32 idatchunk = 0x49444154;  // "IDAT"

// A decode in progress.  The file is handed to libpng's progressive reader,
// which calls back with the header, each row and the end: once the rows are
// decoded it inflates no more of the image data (a stream going on behind
// them could inflate to gigabytes from a few megabytes), and only checks
// the rest of the file's chunks.
struct reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const decodelimits* limits = nullptr;
    rgbaimage* out = nullptr;
    rowsink* sink = nullptr;  // null: the whole picture into out
    // The pixel memory a previous decode left, taken again when it fits.
    std::unique_ptr<std::uint8_t[]>* held = nullptr;
    std::size_t heldsize = 0;
    std::size_t rowbytes = 0;
    bool indices = false;        // rows of palette indices to the sink's indexrow
    std::uint32_t rowsdone = 0;  // rows of a picture that is not interlaced
    bool toolarge = false;
    bool outofmemory = false;
    bool ended = false;      // the end of the file was reached whole
    bool idatwarned = false;  // libpng found fault with the image data
    char message[200] = "";
};

reader& readerof(png_structp png) { return *static_cast<reader*>(png_get_progressive_ptr(png)); }

void onerror(png_structp png, png_const_charp text)
{
    auto* from = static_cast<reader*>(png_get_error_ptr(png));
    std::snprintf(from->message, sizeof from->message, "%s", text ? text : "undefined");
    // The library's own words for memory it could not have, and zlib's
    // (Z_MEM_ERROR), which it passes on.
    if (text && (std::strstr(text, "ut of memory") || std::strstr(text, "ut of Memory") ||
                 std::strstr(text, "insufficient memory")))
        from->outofmemory = true;
    png_longjmp(png, 1);
}

// A warning while the image data is read is damage: data after the rows
// or after the end of the compressed stream, or a broken end of it (libpng
// checks what follows the last row no further).  Other warnings (an
// ancillary chunk it does not like) change no pixel.
void onwarning(png_structp png, png_const_charp text)
{
    auto* from = static_cast<reader*>(png_get_error_ptr(png));
    if (from->idatwarned || png_get_io_chunk_type(png) != idatchunk)
        return;
    from->idatwarned = true;
    const bool allrows = from->out && !from->out->interlaced && from->rowsdone == from->out->height;
    // A chunk's warning comes with the chunk's name, at times twice.
    const char* said = text ? text : "damaged";
    if (std::strncmp(said, "IDAT: IDAT: ", 12) == 0)
        said += 6;
    std::snprintf(from->message, sizeof from->message, "%s",
                  allrows ? "the compressed data does not end with the last row" : said);
}

// The library's memory, zlib's included.  A request that finds none is
// noted: the progressive reader reports zlib's lack of memory as a
// decompression error, which would blame a good file.
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    void* memory = std::malloc(size);
    if (!memory)
        static_cast<reader*>(png_get_mem_ptr(png))->outofmemory = true;
    return memory;
}

void release(png_structp, png_voidp memory) { std::free(memory); }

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

// The callbacks below run inside png_process_data, under the jump buffer
// that feed sets; they hold nothing that needs a destructor when libpng
// jumps out of them.

// The chunks ahead of the image data were read: the header is known, the
// transforms that give 8-bit RGBA (or the indices a sink takes) are set and
// the pixel memory is taken.
void oninfo(png_structp png, png_infop info)
{
    reader& from = readerof(png);
    rgbaimage& out = *from.out;
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colortype = png_get_color_type(png, info);
    out.bitdepth = png_get_bit_depth(png, info);
    out.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    // The image may be one decoded into before: nothing of that file stays.
    png_bytep trans = nullptr;
    int trnscount = 0;
    png_color_16p transcolour = nullptr;
    out.trnsentries = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS) && png_get_tRNS(png, info, &trans, &trnscount, &transcolour))
        out.trnsentries = out.colortype == PNG_COLOR_TYPE_PALETTE ? trnscount : 1;
    out.trnstranslucent = false;
    for (int i = 0; trans && out.colortype == PNG_COLOR_TYPE_PALETTE && i < out.trnsentries; ++i)
        out.trnstranslucent = out.trnstranslucent || (trans[i] != 0 && trans[i] != 255);
    png_colorp plte = nullptr;
    int pltecount = 0;
    out.plteentries = 0;
    if (png_get_valid(png, info, PNG_INFO_PLTE) && png_get_PLTE(png, info, &plte, &pltecount))
        out.plteentries = std::min(pltecount, 256);
    for (int i = 0; i < 256; ++i) {
        const bool entry = out.colortype == PNG_COLOR_TYPE_PALETTE && plte && i < out.plteentries;
        out.table[i][0] = entry ? plte[i].red : 0;
        out.table[i][1] = entry ? plte[i].green : 0;
        out.table[i][2] = entry ? plte[i].blue : 0;
        out.table[i][3] = entry && trans && i < out.trnsentries ? trans[i] : 255;
    }
    out.hasalpha = (out.colortype & PNG_COLOR_MASK_ALPHA) != 0 || out.trnsentries > 0;

    if (out.width > from.limits->maxwidth || out.height > from.limits->maxheight) {
        from.toolarge = true;
        png_error(png, "too large");
    }
    from.indices = from.sink && out.colortype == PNG_COLOR_TYPE_PALETTE && from.sink->takesindices();
    out.indexrows = from.indices;
    if (from.indices) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
        png_set_scale_16(png);
#else
        png_set_strip_16(png);
#endif
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    from.rowbytes = std::size_t{out.width} * (from.indices ? 1 : 4);
    if (png_get_rowbytes(png, info) != from.rowbytes)
        png_error(png, "unexpected row layout");
    // A sink takes the rows of a picture that is not interlaced one at a
    // time; else the whole picture is kept (an interlaced one's rows are
    // whole only at its last pass).
    const std::size_t count = from.sink && !out.interlaced ? from.rowbytes : from.rowbytes * out.height;
    if (!takepixels(out, *from.held, from.heldsize, count)) {
        from.outofmemory = true;
        png_error(png, "out of memory");
    }
}

void onrow(png_structp png, png_bytep row, png_uint_32 y, int)
{
    reader& from = readerof(png);
    rgbaimage& out = *from.out;
    // No new pixels for this row in this pass, or a row the header does not have.
    if (!row || y >= out.height)
        return;
    if (out.interlaced) {
        png_progressive_combine_row(png, out.rgba.get() + std::size_t{y} * from.rowbytes, row);
        return;
    }
    if (from.indices)
        from.sink->indexrow(y, row);
    else if (from.sink)
        from.sink->row(y, row);
    else
        std::memcpy(out.rgba.get() + std::size_t{y} * from.rowbytes, row, from.rowbytes);
    from.rowsdone = y + 1;
}

void onend(png_structp png, png_infop) { readerof(png).ended = true; }

// Hands the whole file to the reader.  False when libpng raised an error.
bool feed(reader& from, const void* data, std::size_t size)
{
    if (setjmp(png_jmpbuf(from.png)))
        return false;
    png_set_chunk_malloc_max(from.png, chunkmemorylimit);
#ifdef PNG_HANDLE_AS_UNKNOWN_SUPPORTED
    // The chunks of text, profiles and other notes are skipped unread: for
    // these the library takes memory for the whole length a chunk declares
    // before it reads a byte of it, up to 2 GiB for a few bytes of file.
    static const png_byte notes[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(from.png, PNG_HANDLE_CHUNK_NEVER, notes, 8);
#endif
    png_set_progressive_read_fn(from.png, &from, oninfo, onrow, onend);
    // libpng's buffer size is a png_size_t; a file is handed over in
    // pieces it can take whatever the platform's sizes.
    const auto* bytes = static_cast<const unsigned char*>(data);
    constexpr std::size_t piece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < size && !from.ended; at += piece)
        png_process_data(from.png, from.info, const_cast<png_bytep>(bytes + at), size - at < piece ? size - at : piece);
    return true;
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
        from.limits = &limits;
        from.out = &out;
        from.sink = sink;
        from.held = &held;
        from.heldsize = heldsize;
        from.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &from, onerror, onwarning, &from, allocate, release);
        from.info = from.png ? png_create_info_struct(from.png) : nullptr;
        if (!from.info) {
            if (from.png)
                png_destroy_read_struct(&from.png, nullptr, nullptr);
            outcome.failure = decodefailure::outofmemory;
            return outcome;
        }

        bool done = feed(from, data, size);
        if (done && !from.ended) {
            std::snprintf(from.message, sizeof from.message, "the file ends early");
            done = false;
        }
        if (done && from.idatwarned)
            done = false;
        // The rows of an interlaced picture are whole only now.
        if (done && sink && out.interlaced)
            for (std::uint32_t r = 0; r < out.height; ++r) {
                const std::uint8_t* row = out.rgba.get() + std::size_t{r} * from.rowbytes;
                if (from.indices)
                    sink->indexrow(r, row);
                else
                    sink->row(r, row);
            }
        png_destroy_read_struct(&from.png, &from.info, nullptr);
        if (!done) {
            outcome.failure = from.toolarge       ? decodefailure::toolarge
                              : from.outofmemory ? decodefailure::outofmemory
                                                 : decodefailure::malformed;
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
