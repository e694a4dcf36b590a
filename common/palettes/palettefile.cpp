// Reading and writing the four palette file formats.
#include "palettefile.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

using palfile::colours;
using palfile::problem;

bool fail(problem& wrong, int line, std::string what)
{
    wrong.line = line;
    wrong.what = std::move(what);
    return false;
}

// A piece of the file for a message: at most 24 bytes, anything but
// printable ASCII shown as '?', so that no message carries control bytes.
std::string shown(std::string_view text)
{
    std::string out;
    for (char c : text.substr(0, 24))
        out += c >= ' ' && c <= '~' ? c : '?';
    if (text.size() > 24)
        out += "...";
    return out;
}

std::string quoted(std::string_view text)
{
    std::string out(1, '\'');
    out += shown(text);
    out += '\'';
    return out;
}

// ---- text formats -------------------------------------------------------

// The file's lines, each without its line end ("\n" or "\r\n").  A final
// line end does not start another line.
std::vector<std::string_view> splitlines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        std::string_view line = bytes.substr(start, (end == std::string_view::npos ? bytes.size() : end) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

bool isblank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isblank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isblank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes the next blank-separated word off the front of text.
std::string_view nextword(std::string_view& text)
{
    while (!text.empty() && isblank(text.front()))
        text.remove_prefix(1);
    std::size_t n = 0;
    while (n < text.size() && !isblank(text[n]))
        ++n;
    std::string_view word = text.substr(0, n);
    text.remove_prefix(n);
    return word;
}

bool alldigits(std::string_view word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// One colour component: a decimal number from 0 to 255.
bool component(std::string_view word, int line, std::uint8_t& value, problem& wrong)
{
    if (word.empty())
        return fail(wrong, line, "too few values for a colour");
    bool negative = word.front() == '-' && alldigits(word.substr(1));
    if (!alldigits(word) && !negative)
        return fail(wrong, line, quoted(word) + " is not a number");
    std::size_t first = word.find_first_not_of("-0");
    std::string_view digits = first == std::string_view::npos ? std::string_view("0") : word.substr(first);
    int number = digits.size() > 3 ? 1000 : std::stoi(std::string(digits));
    if (negative && number != 0)
        return fail(wrong, line, "value " + shown(word) + " outside 0-255");
    if (number > 255)
        return fail(wrong, line, "value " + shown(word) + " outside 0-255");
    value = static_cast<std::uint8_t>(number);
    return true;
}

// count components from the front of text into rgba.
bool components(std::string_view& text, int count, int line, std::uint8_t* rgba, problem& wrong)
{
    for (int i = 0; i < count; ++i)
        if (!component(nextword(text), line, rgba[i], wrong))
            return false;
    return true;
}

std::string colourcount(int n) { return "holds " + std::to_string(n) + " colours, not 256"; }

bool startswith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// GIMP palette: "GIMP Palette", then the headers Name, Columns and Channels
// (RGB or RGBA) before the first colour, then one colour a line: its
// components as decimal numbers and, after them, an optional name.  Comment
// lines (#) and blank lines may stand anywhere.
bool readgpl(std::string_view bytes, colours& out, problem& wrong)
{
    std::vector<std::string_view> lines = splitlines(bytes);
    if (lines.empty() || lines[0] != "GIMP Palette")
        return fail(wrong, 1, "not a GIMP palette (the first line must be \"GIMP Palette\")");
    int channels = 3;
    int count = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string_view text = lines[i];
        if (trimmed(text).empty() || text.front() == '#')
            continue;
        if (count == 0 && startswith(text, "Name:"))
            continue;
        if (count == 0 && startswith(text, "Columns:")) {
            std::string_view value = trimmed(text.substr(8));
            if (!alldigits(value) || value.size() > 3 || std::stoi(std::string(value)) > 256)
                return fail(wrong, line, "Columns must be a number from 0 to 256");
            continue;
        }
        if (count == 0 && startswith(text, "Channels:")) {
            std::string_view value = trimmed(text.substr(9));
            if (value != "RGB" && value != "RGBA")
                return fail(wrong, line, "Channels must be RGB or RGBA, not " + quoted(value));
            channels = value == "RGBA" ? 4 : 3;
            continue;
        }
        if (count == 256)
            return fail(wrong, line, "more than 256 colours");
        std::uint8_t* rgba = out.rgba[count];
        if (!components(text, channels, line, rgba, wrong))
            return false;
        ++count;
    }
    if (count != 256)
        return fail(wrong, 0, colourcount(count));
    out.hasalpha = channels == 4;
    return true;
}

// JASC palette: "JASC-PAL", "0100", the number of colours, then one colour
// a line as three decimal numbers (four, the last alpha, on every line for
// files that carry it) and nothing else.
bool readjasc(std::string_view bytes, colours& out, problem& wrong)
{
    std::vector<std::string_view> lines = splitlines(bytes);
    if (lines.empty() || lines[0] != "JASC-PAL")
        return fail(wrong, 1, "not a JASC palette (the first line must be \"JASC-PAL\")");
    if (lines.size() < 2 || lines[1] != "0100")
        return fail(wrong, 2, "unknown JASC palette version (the second line must be \"0100\")");
    if (lines.size() < 3 || !alldigits(lines[2]))
        return fail(wrong, 3, "the third line must be the number of colours");
    if (lines[2].size() > 4 || std::stoi(std::string(lines[2])) != 256)
        return fail(wrong, 3,
                    "the palette " + colourcount(lines[2].size() > 4 ? 10000 : std::stoi(std::string(lines[2]))));
    int columns = 0;
    int count = 0;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const int line = static_cast<int>(i + 1);
        std::string_view text = lines[i];
        if (count == 256) {
            if (!trimmed(text).empty())
                return fail(wrong, line, "more colours than the 256 announced");
            continue;
        }
        std::uint8_t* rgba = out.rgba[count];
        if (!components(text, 3, line, rgba, wrong))
            return false;
        std::string_view alpha = nextword(text);
        const int here = alpha.empty() ? 3 : 4;
        if (columns == 0)
            columns = here;
        else if (here != columns)
            return fail(wrong, line,
                        std::to_string(here) + " values where the lines before have " + std::to_string(columns));
        if (here == 4 && !component(alpha, line, rgba[3], wrong))
            return false;
        if (!nextword(text).empty())
            return fail(wrong, line, "more than " + std::to_string(columns) + " values");
        ++count;
    }
    if (count != 256)
        return fail(wrong, 0, "only " + std::to_string(count) + " of the 256 colours announced");
    out.hasalpha = columns == 4;
    return true;
}

// ---- binary formats -----------------------------------------------------

std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
unsigned be16(const unsigned char* p) { return unsigned{p[0]} << 8 | p[1]; }

void putbe32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

const unsigned char* bytesof(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

// Adobe colour table: 256 colours of red, green and blue bytes, then either
// nothing (the 768-byte form) or a 4-byte trailer:
//
//   offset 768  u16 big-endian  number of colours (256)
//   offset 770  u16 big-endian  index of the transparent colour, 0xFFFF for none
//
// The transparent index is checked but not used: alpha is not ours to take
// from a format that can mark only one colour.
bool readact(std::string_view bytes, colours& out, problem& wrong)
{
    if (bytes.size() != 768 && bytes.size() != 772)
        return fail(wrong, 0, "not an Adobe colour table: " + std::to_string(bytes.size()) + " bytes, not 768 or 772");
    const unsigned char* p = bytesof(bytes);
    if (bytes.size() == 772) {
        if (be16(p + 768) != 256)
            return fail(wrong, 0, "the colour count at byte 768 " + colourcount(static_cast<int>(be16(p + 768))));
        unsigned transparent = be16(p + 770);
        if (transparent > 255 && transparent != 0xFFFF)
            return fail(wrong, 0, "transparent colour " + std::to_string(transparent) + " at byte 770 outside 0-255");
    }
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            out.rgba[c][k] = p[c * 3 + k];
    out.hasalpha = false;
    return true;
}

std::array<std::uint32_t, 256> crctable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The CRC-32 of PNG chunks (ISO 3309), over the chunk's type and data.
std::uint32_t crc32(std::string_view data)
{
    static const std::array<std::uint32_t, 256> table = crctable();
    std::uint32_t c = 0xFFFFFFFFU;
    for (char ch : data)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

constexpr std::string_view pngsignature("\x89PNG\r\n\x1a\n", 8);

struct pngstate {
    bool header = false;
    bool palette = false;
    bool data = false;
    bool end = false;
};

std::string at(std::size_t offset) { return " at byte " + std::to_string(offset); }

// One chunk's meaning.  The PNG's pixels are not decoded: a palette file
// is read for its PLTE and tRNS chunks, and the rest is checked for order.
bool pngchunk(std::string_view type, std::string_view data, std::size_t offset, pngstate& state, colours& out,
              problem& wrong)
{
    const unsigned char* p = bytesof(data);
    if (!state.header && type != "IHDR")
        return fail(wrong, 0, "the first chunk is " + shown(type) + ", not IHDR");
    if (type == "IHDR") {
        if (state.header || data.size() != 13)
            return fail(wrong, 0, "bad IHDR chunk" + at(offset));
        if (be32(p) == 0 || be32(p + 4) == 0 || be32(p) > 0x7FFFFFFFU || be32(p + 4) > 0x7FFFFFFFU)
            return fail(wrong, 0, "bad image size in the IHDR chunk" + at(offset));
        if (p[9] != 3)
            return fail(wrong, 0, "not an indexed-colour PNG (colour type " + std::to_string(p[9]) + ")");
        if (p[8] != 8)
            return fail(wrong, 0, "bit depth " + std::to_string(p[8]) + " cannot index 256 colours");
        if (p[10] != 0 || p[11] != 0 || p[12] > 1)
            return fail(wrong, 0, "bad IHDR chunk" + at(offset));
        state.header = true;
    } else if (type == "PLTE") {
        if (state.palette || state.data)
            return fail(wrong, 0, "misplaced PLTE chunk" + at(offset));
        if (data.size() % 3 != 0)
            return fail(wrong, 0, "PLTE chunk of " + std::to_string(data.size()) + " bytes" + at(offset));
        if (data.size() != 768)
            return fail(wrong, 0, "the PLTE chunk " + colourcount(static_cast<int>(data.size() / 3)));
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 3; ++k)
                out.rgba[c][k] = p[c * 3 + k];
        state.palette = true;
    } else if (type == "tRNS") {
        if (!state.palette || state.data || out.hasalpha)
            return fail(wrong, 0, "misplaced tRNS chunk" + at(offset));
        if (data.size() > 256)
            return fail(wrong, 0, "tRNS chunk of " + std::to_string(data.size()) + " bytes" + at(offset));
        // Colours past the end of the table are opaque.
        for (std::size_t c = 0; c < 256; ++c)
            out.rgba[c][3] = c < data.size() ? p[c] : 255;
        out.hasalpha = true;
    } else if (type == "IDAT") {
        if (!state.palette)
            return fail(wrong, 0, "IDAT chunk before the PLTE chunk" + at(offset));
        state.data = true;
    } else if (type == "IEND") {
        if (!state.data || !data.empty())
            return fail(wrong, 0, "misplaced IEND chunk" + at(offset));
        state.end = true;
    } else if ((type[0] & 0x20) == 0) {
        return fail(wrong, 0, "unknown critical chunk " + shown(type) + at(offset));
    }
    return true;
}

// Indexed PNG: the signature, then chunks of
//
//   u32 big-endian  length of the data
//   4 bytes         type (ASCII letters)
//   length bytes    data
//   u32 big-endian  CRC-32 of type and data
//
// from IHDR to IEND, with nothing after it.
bool readpng(std::string_view bytes, colours& out, problem& wrong)
{
    if (bytes.substr(0, 8) != pngsignature)
        return fail(wrong, 0, "not a PNG file");
    out.hasalpha = false;
    pngstate state;
    std::size_t offset = 8;
    while (!state.end) {
        if (bytes.size() - offset < 12)
            return fail(wrong, 0, "the file ends inside a chunk" + at(offset));
        const unsigned char* p = bytesof(bytes) + offset;
        std::uint32_t length = be32(p);
        if (length > bytes.size() - offset - 12)
            return fail(wrong, 0, "chunk length " + std::to_string(length) + " past the end of the file" + at(offset));
        std::string_view type = bytes.substr(offset + 4, 4);
        for (char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return fail(wrong, 0, "bad chunk type" + at(offset + 4));
        if (crc32(bytes.substr(offset + 4, 4 + length)) != be32(p + 8 + length))
            return fail(wrong, 0, "bad CRC of the " + std::string(type) + " chunk" + at(offset));
        if (!pngchunk(type, bytes.substr(offset + 8, length), offset, state, out, wrong))
            return false;
        offset += std::size_t{length} + 12;
    }
    if (offset != bytes.size())
        return fail(wrong, 0, "bytes after the IEND chunk" + at(offset));
    if (!state.palette)
        return fail(wrong, 0, "no PLTE chunk");
    return true;
}

// ---- writers ------------------------------------------------------------

std::string writegpl(const palette& pal, const std::string& name)
{
    std::string out = "GIMP Palette\nName: " + name + "\nColumns: 16\nChannels: RGBA\n#\n";
    char line[64];
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t* v = pal.colors[c];
        std::snprintf(line, sizeof line, "%3d %3d %3d %3d\tIndex %d\n", v[0], v[1], v[2], v[3], c);
        out += line;
    }
    return out;
}

std::string writejasc(const palette& pal)
{
    std::string out = "JASC-PAL\r\n0100\r\n256\r\n";
    char line[32];
    for (const auto& v : pal.colors) {
        std::snprintf(line, sizeof line, "%d %d %d\r\n", v[0], v[1], v[2]);
        out += line;
    }
    return out;
}

std::string writeact(const palette& pal)
{
    std::string out;
    for (const auto& v : pal.colors)
        out.append({static_cast<char>(v[0]), static_cast<char>(v[1]), static_cast<char>(v[2])});
    out.append({'\x01', '\x00', '\xFF', '\xFF'});  // 256 colours, none transparent
    return out;
}

void putchunk(std::string& out, std::string_view type, const std::string& data)
{
    putbe32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type) + data;
    out += body;
    putbe32(out, crc32(body));
}

// The zlib stream of the 16 x 16 pixels 0 to 255, each row after its filter
// byte 0, in one stored (uncompressed) deflate block: 272 bytes do not need
// a compressor.
std::string pixelstream()
{
    std::string raw;
    for (int y = 0; y < 16; ++y) {
        raw += '\0';
        for (int x = 0; x < 16; ++x)
            raw += static_cast<char>(y * 16 + x);
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    const auto n = static_cast<unsigned>(raw.size());
    std::string z = {'\x78',
                     '\x01',
                     '\x01',
                     static_cast<char>(n & 0xFF),
                     static_cast<char>(n >> 8),
                     static_cast<char>(~n & 0xFF),
                     static_cast<char>(~n >> 8 & 0xFF)};
    z += raw;
    putbe32(z, b << 16 | a);
    return z;
}

std::string writepng(const palette& pal)
{
    std::string out(pngsignature);
    std::string header;
    putbe32(header, 16);
    putbe32(header, 16);
    header.append({'\x08', '\x03', '\x00', '\x00', '\x00'});
    putchunk(out, "IHDR", header);
    std::string plte;
    std::string trns;
    for (const auto& v : pal.colors) {
        plte.append({static_cast<char>(v[0]), static_cast<char>(v[1]), static_cast<char>(v[2])});
        trns += static_cast<char>(v[3]);
    }
    putchunk(out, "PLTE", plte);
    putchunk(out, "tRNS", trns);
    putchunk(out, "IDAT", pixelstream());
    putchunk(out, "IEND", "");
    return out;
}

}  // namespace

const char* palfile::extension(format f)
{
    switch (f) {
    case format::gpl: return "gpl";
    case format::pal: return "pal";
    case format::act: return "act";
    case format::png: return "png";
    }
    return "";
}

bool palfile::formatof(std::string_view ext, format& f)
{
    for (format candidate : formats) {
        std::string_view known = extension(candidate);
        bool same = ext.size() == known.size();
        for (std::size_t i = 0; same && i < ext.size(); ++i)
            same = (ext[i] | 0x20) == known[i];
        if (same) {
            f = candidate;
            return true;
        }
    }
    return false;
}

bool palfile::read(format f, std::string_view bytes, colours& out, problem& wrong)
{
    out = colours();
    if (bytes.empty())
        return fail(wrong, 0, "empty file");
    switch (f) {
    case format::gpl: return readgpl(bytes, out, wrong);
    case format::pal: return readjasc(bytes, out, wrong);
    case format::act: return readact(bytes, out, wrong);
    case format::png: return readpng(bytes, out, wrong);
    }
    return fail(wrong, 0, "unknown format");
}

std::string palfile::write(format f, const palette& pal, const std::string& name)
{
    switch (f) {
    case format::gpl: return writegpl(pal, name);
    case format::pal: return writejasc(pal);
    case format::act: return writeact(pal);
    case format::png: return writepng(pal);
    }
    return {};
}

std::string palfile::joined(const std::string& dir, const std::string& name)
{
#ifdef _WIN32
    constexpr char separator = '\\';
#else
    constexpr char separator = '/';
#endif
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
        return dir + name;
    return dir + separator + name;
}
