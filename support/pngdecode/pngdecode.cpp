/*
 * Reads PNG files back in two independent ways: through libpng into one struct of header fields,
 * palette, texts and pixels, and by walking the raw bytes chunk by chunk with its own CRC. In the
 * libpng path an error handler stores the message and jumps back to the reading function, which
 * reports failure; the caller then frees the library's structures on either outcome. A third check
 * relies on the exit status of the pngcheck program.
 */
#include "pngdecode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "childprocess.h"

namespace {

struct readstate {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
};

// libpng requires that this handler not return. The message is copied first, cut to 255
// characters, because the jump lands in readall, which only returns false.
void onerror(png_structp png, png_const_charp message)
{
    auto* state = static_cast<readstate*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

// Everything it fills lives in out or state, outside this frame, and it holds
// nothing with a destructor: the library's longjmp skips no clean-up.
bool readall(readstate& state, decodedpng& out)
{
    // setjmp gives 0 on the direct call; an error in a later libpng call comes back here with 1.
    // Fields of out filled before that stay filled.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_init_io(state.png, state.file);
    png_read_info(state.png, state.info);
    out.width = png_get_image_width(state.png, state.info);
    out.height = png_get_image_height(state.png, state.info);
    out.bitdepth = png_get_bit_depth(state.png, state.info);
    out.colortype = png_get_color_type(state.png, state.info);
    out.interlace = png_get_interlace_type(state.png, state.info);

    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(state.png, state.info, &plte, &entries) & PNG_INFO_PLTE)
        for (int i = 0; i < entries; ++i) {
            out.plte.push_back(plte[i].red);
            out.plte.push_back(plte[i].green);
            out.plte.push_back(plte[i].blue);
        }
    png_bytep trns = nullptr;
    int trnscount = 0;
    if (png_get_tRNS(state.png, state.info, &trns, &trnscount, nullptr) & PNG_INFO_tRNS) {
        out.hastrns = true;
        out.trns.assign(trns, trns + trnscount);
    }

    // Only plain 8-bit rows are read back as they are (indexed, or RGB as
    // palconv's pictures); anything else is not what the tools produce and
    // is left undecoded.
    const bool rgb = out.colortype == PNG_COLOR_TYPE_RGB;
    if (out.bitdepth == 8 && (out.colortype == PNG_COLOR_TYPE_PALETTE || rgb) && out.interlace == PNG_INTERLACE_NONE) {
        // An RGB picture 5 pixels wide takes 15 bytes a row, an indexed one 5, with no padding
        // between rows.
        const std::size_t row = std::size_t{out.width} * (rgb ? 3 : 1);
        out.pixels.resize(row * out.height);
        for (std::uint32_t r = 0; r < out.height; ++r)
            png_read_row(state.png, out.pixels.data() + std::size_t{r} * row, nullptr);
    }
    // Also reads the chunks behind the pixel data, so the texts fetched below include those stored
    // after it.
    png_read_end(state.png, state.info);

    png_textp texts = nullptr;
    int textcount = png_get_text(state.png, state.info, &texts, nullptr);
    for (int i = 0; i < textcount; ++i)
        out.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
    return true;
}

std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// The caller makes sure that four bytes exist from at; 00 00 00 0D gives 13.
std::uint32_t bigendian(const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

}  // namespace

decodedpng decodepng(const std::string& path)
{
    decodedpng out;
    readstate state;
    state.file = std::fopen(path.c_str(), "rb");
    if (!state.file) {
        out.error = "cannot open " + path;
        return out;
    }
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onerror, onwarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    if (state.png && state.info) {
        out.ok = readall(state, out);
        if (!out.ok)
            out.error = state.message;
    } else {
        out.error = "cannot create the read structures";
    }
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    std::fclose(state.file);
    return out;
}

std::vector<pngchunk> pngchunks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<pngchunk> chunks;
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || bytes.compare(0, 8, signature, 8) != 0)
        return chunks;
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        std::uint32_t length = bigendian(bytes, at);
        // The loop's test keeps the right side from going below zero, while a sum with length
        // could wrap where size_t has 32 bits. A chunk cut short ends the walk, and those before
        // it are kept.
        if (length > bytes.size() - at - 12)
            break;
        pngchunk chunk;
        chunk.type = bytes.substr(at + 4, 4);
        chunk.data = bytes.substr(at + 8, length);
        // The CRC covers type and data but not the length word.
        chunk.crcok = crc32(bytes.substr(at + 4, 4 + length)) == bigendian(bytes, at + 8 + length);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

// A pngcheck that cannot be started exits with 127 and so counts as a failure.
bool pngcheckok(const std::string& path) { return runcaptured({"pngcheck", "-q", path}, childsetup{}).status == 0; }
