#include "pngencode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "colortables.h"
#include "private/pngrecord.h"
#include "settings.h"

pngbytes::~pngbytes() { release(); }

void pngbytes::release() noexcept
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

bool pngbytes::append(const void* data, std::size_t size) noexcept
{
    if (size > capacity_ - size_) {
        std::size_t wanted = capacity_ > 0 ? capacity_ : 4096;
        while (wanted - size_ < size) {
            if (wanted > SIZE_MAX / 2)
                return false;
            wanted *= 2;
        }
        void* grown = std::realloc(data_, wanted);
        if (!grown)
            return false;
        data_ = static_cast<unsigned char*>(grown);
        capacity_ = wanted;
    }
    std::memcpy(data_ + size_, data, size);
    size_ += size;
    return true;
}

bool pngbytes::reserve(std::size_t size) noexcept
{
    if (size <= capacity_)
        return true;
    void* grown = std::realloc(data_, size);
    if (!grown)
        return false;
    data_ = static_cast<unsigned char*>(grown);
    capacity_ = size;
    return true;
}

std::size_t pngsizebound(std::uint32_t width, std::uint32_t height) noexcept
{
    // The rows as deflate takes them: a filter byte and a byte a pixel.
    const std::uint64_t raw = (std::uint64_t{width} + 1) * height;
    // Deflate's worst case, as zlib bounds it (deflateBound): libpng narrows
    // the window for data of 16 KiB or less, where zlib gives its
    // conservative bound; the zlib header and check value add 6 bytes.
    const std::uint64_t deflated = raw <= 16384 ? raw + ((raw + 7) >> 3) + ((raw + 63) >> 6) + 5 + 6
                                                : raw + (raw >> 12) + (raw >> 14) + (raw >> 25) + 7 + 6;
    // The stream cut into IDAT chunks of 8 KiB (libpng's buffer), 12 bytes
    // of chunk each; the signature, IHDR, a PLTE and tRNS of 256 entries,
    // the flags' text chunk and IEND.
    const std::uint64_t chunks = (deflated + 8191) / 8192 * 12;
    const std::uint64_t fixed = 8 + 25 + (12 + 768) + (12 + 256) + (12 + 11 + 1 + 10) + 12;
    const std::uint64_t total = deflated + chunks + fixed;
    return total > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(total);
}

namespace {

constexpr int bestcompression = 9;  // zlib's Z_BEST_COMPRESSION

// The library's allocations (zlib's among them), through which a failing
// one is known as such.
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    void* memory = std::malloc(size);
    if (!memory)
        static_cast<pngexport*>(png_get_mem_ptr(png))->result->outofmemory = true;
    return memory;
}

void deallocate(png_structp, png_voidp memory) { std::free(memory); }

void keepmessage(encodedpng& result, bool error, const char* text)
{
    if (result.messagecount >= encodedpng::maxmessages)
        return;
    pngmessage& message = result.messages[result.messagecount++];
    message.error = error;
    std::snprintf(message.text, sizeof message.text, "%s", text ? text : "undefined");
}

// The library's errors and warnings are kept with the bitmap instead of
// being printed; an error then ends the encoding through the armed jump.
void onerror(png_structp png, png_const_charp text)
{
    const auto* record = static_cast<const pngexport*>(png_get_error_ptr(png));
    keepmessage(*record->result, true, text);
    png_longjmp(png, 1);
}

void onwarning(png_structp png, png_const_charp text)
{
    const auto* record = static_cast<const pngexport*>(png_get_error_ptr(png));
    keepmessage(*record->result, false, text);
}

void writedata(png_structp png, png_bytep data, std::size_t length)
{
    const auto* record = static_cast<const pngexport*>(png_get_io_ptr(png));
    if (!record->result->bytes.append(data, length)) {
        record->result->outofmemory = true;
        png_error(png, "Out of Memory!");
    }
}

void setflagstext(pngexport& record)
{
    char key[] = "nolvar_attr";
    char value[11];  // room for every 32-bit flag word
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(record.flags));
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;
    png_set_text(record.png, record.info, &text, 1);
}

// libpng reports its errors through onerror, which jumps to the buffer armed
// with setjmp; with nothing armed it aborts the process.  The two functions
// below are the only callers of the library that can raise an error, and
// hold nothing that needs a destructor, so the jump skips no clean-up:
// encodepng releases everything afterwards.

// Builds the tables, creates and configures the library structures and
// writes the chunks ahead of the image data.  False when the structures
// cannot be created or the library raised an error; whatever structures
// exist are left in the record.
bool setuppng(pngexport& record)
{
    std::uint8_t used[256];
    plteentry entries[256];
    std::uint8_t trns[256];
    int n = compactcolors(*record.image, used, record.remap);
    buildtables(used, n, *record.srcpal, record.flags, entries, trns);
    png_color plte[256];
    for (int i = 0; i < n; ++i)
        plte[i] = {entries[i].red, entries[i].green, entries[i].blue};

    // The library has no error handling before its structures exist, so
    // their failing allocations get the message it gives for its others.
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &record, onerror, onwarning, &record, allocate, deallocate);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png)
            png_destroy_write_struct(&png, nullptr);
        keepmessage(*record.result, true, "Out of Memory!");
        record.result->outofmemory = true;
        return false;
    }
    record.png = png;
    record.info = info;

    if (setjmp(png_jmpbuf(record.png)))
        return false;
    png_set_write_fn(record.png, &record, writedata, nullptr);
    png_set_write_user_transform_fn(record.png, remaprow);
    png_set_compression_level(record.png, bestcompression);
    png_set_PLTE(record.png, record.info, plte, n);
    if (wantstrns(record.flags))
        png_set_tRNS(record.png, record.info, trns, n, nullptr);
    png_set_IHDR(record.png, record.info, record.width, record.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    setflagstext(record);
    png_write_info(record.png, record.info);
    return true;
}

// Writes the rows and IEND.  False when the library raised an error; a
// missing rows table is reported as the library reports its own allocations.
bool writeimage(pngexport& record, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(record.png)))
        return false;
    if (!rows) {
        record.result->outofmemory = true;
        png_error(record.png, "Out of Memory!");
    }
    png_write_image(record.png, rows);
    png_write_end(record.png, nullptr);
    return true;
}

}  // namespace

void encodepng(const bitmap& image, const char* setName, encodedpng& result) noexcept
{
    result.flags = 0;
    result.messagecount = 0;
    result.whole = false;
    result.outofmemory = false;
    result.bytes.release();
    result.index = image.paletteIndex;
    result.setName = setName;
    result.found = pal::findpal(image.paletteIndex, setName);
    if (!result.found.pal)
        return;  // the placing step says why; there is nothing to encode
    result.flags = forceTransparent ? image.flags | BMA_TRANSPARENT : image.flags;

    pngexport record;
    record.result = &result;
    record.image = &image;
    record.srcpal = result.found.pal;
    record.width = image.width;
    record.height = image.height;
    record.flags = result.flags;

    // The rows table is made only once the library has accepted the header:
    // a bitmap it refuses (a width of 0 with a height of four billion, say)
    // must not cost a table in proportion to its height.
    bool done = false;
    if (setuppng(record)) {
        // The whole PNG's room at once, once the library has accepted the
        // header: the buffer never grows past the bound it is counted at.
        if (!result.bytes.reserve(pngsizebound(record.width, record.height)))
            result.outofmemory = true;
        std::unique_ptr<png_bytep[]> rows(result.outofmemory ? nullptr : new (std::nothrow) png_bytep[record.height]);
        if (rows)
            for (std::uint32_t r = 0; r < record.height; ++r)
                rows[r] = image.pixels.get() + std::size_t{r} * image.stride;
        done = writeimage(record, rows.get());
    }
    if (record.png)
        png_destroy_write_struct(&record.png, &record.info);
    result.whole = done;
    if (!done)
        result.bytes.release();
}
