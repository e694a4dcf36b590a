/*
 * Encodes one picture of 8-bit samples as a PNG appended to a string. encode checks the picture,
 * builds the row pointers and palette that libpng wants, then creates the library's structures and
 * has writeall make the writing calls. libpng hands its output to writedata, which appends it to
 * the string. An error raised on the way jumps back to the setjmp in writeall, which returns
 * false, and encode then cleans up.
 */
#include "pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace pngio {

namespace {

struct writer {
    std::string* out = nullptr;
    bool outofmemory = false;
};

void writedata(png_structp png, png_bytep data, std::size_t length)
{
    auto* to = static_cast<writer*>(png_get_io_ptr(png));
    try {
        to->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        to->outofmemory = true;
        png_error(png, "out of memory");
    }
}

// The bytes are already in the string. A null callback would select libpng's own flush, which
// takes the I/O pointer for a FILE.
void flushdata(png_structp) {}

// The text is dropped, since encode reports only success or failure; libpng requires that this
// handler not return.
void onerror(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onwarning(png_structp, png_const_charp) {}

int colourtype(colourkind kind)
{
    switch (kind) {
    case colourkind::grey: return PNG_COLOR_TYPE_GRAY;
    case colourkind::rgb: return PNG_COLOR_TYPE_RGB;
    case colourkind::indexed: return PNG_COLOR_TYPE_PALETTE;
    case colourkind::greyalpha: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case colourkind::rgba: return PNG_COLOR_TYPE_RGBA;
    }
    return PNG_COLOR_TYPE_RGB;
}

// Bytes a pixel, as each sample is 8 bits. Must agree with colourtype, or libpng would read rows
// of another length than encode laid out.
std::size_t samples(colourkind kind)
{
    switch (kind) {
    case colourkind::grey:
    case colourkind::indexed: return 1;
    case colourkind::greyalpha: return 2;
    case colourkind::rgb: return 3;
    case colourkind::rgba: return 4;
    }
    return 3;
}

// The library calls alone: every local between setjmp and the calls is
// trivially destructible, so the jump skips no destructor.
bool writeall(png_structp png, png_infop info, writer& to, const writeimage& image, png_bytepp rows,
              png_colorp palette)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &to, writedata, flushdata);
    png_set_IHDR(png, info, image.width, image.height, 8, colourtype(image.kind), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.kind == colourkind::indexed) {
        png_set_PLTE(png, info, palette, image.plteentries);
        if (image.trns && image.trnsentries > 0)
            png_set_tRNS(png, info, image.trns, image.trnsentries, nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool encode(const writeimage& image, std::string& out) noexcept
{
    const std::size_t before = out.size();
    if (image.width == 0 || image.height == 0 || !image.pixels)
        return false;
    if (image.kind == colourkind::indexed && (!image.plte || image.plteentries < 1 || image.plteentries > 256))
        return false;
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[image.height]);
    std::unique_ptr<png_color[]> palette(new (std::nothrow) png_color[256]);
    if (!rows || !palette)
        return false;
    // Rows lie packed without padding: an rgb picture 10 wide has 30-byte rows, so row 2 starts at
    // byte 60.
    const std::size_t rowbytes = std::size_t{image.width} * samples(image.kind);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels + rowbytes * y);  // the library only reads them
    for (int c = 0; image.kind == colourkind::indexed && c < image.plteentries; ++c) {
        const std::uint8_t* rgb = image.plte + std::size_t{3} * static_cast<std::size_t>(c);
        palette[c] = {rgb[0], rgb[1], rgb[2]};
    }

    writer to;
    to.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &to, onerror, onwarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool done = info && writeall(png, info, to, image, rows.get(), palette.get());
    // The write struct may exist without its info struct, and is freed then too.
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    // Drops whatever part of the PNG was appended and keeps the caller's earlier bytes.
    if (!done)
        out.resize(before);
    return done;
}

}  // namespace pngio
