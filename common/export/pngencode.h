// Encoding one bitmap as an indexed PNG in memory.  Pure work, with no file
// and no console: what a writer would print is kept as facts in the result,
// so that a worker thread can encode while the main thread prints the lines
// and places the file in order (pngexport.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap.h"
#include "fileidentity.h"
#include "palette.h"

// The encoded bytes, grown as the library writes them.
class pngbytes {
public:
    pngbytes() = default;
    ~pngbytes();
    pngbytes(const pngbytes&) = delete;
    pngbytes& operator=(const pngbytes&) = delete;

    // Appends size bytes; false, with the bytes as they were, when memory
    // runs out.
    bool append(const void* data, std::size_t size) noexcept;
    // Makes room for size bytes in all (empty bytes only); false when memory
    // runs out.
    bool reserve(std::size_t size) noexcept;
    void release() noexcept;

    const unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A message of the PNG library, printed as "libpng error: <text>" or
// "libpng warning: <text>" on standard error.
struct pngmessage {
    bool error = false;
    char text[200] = "";  // the library's messages are shorter
};

struct encodedpng {
    // The palette lookup: what it found for index in the set setName.
    pal::palfind found;
    std::int32_t index = -1;
    const char* setName = "";
    // The flag word written, when a palette was found.
    std::uint32_t flags = 0;
    // The library's messages, in the order it raised them.
    static constexpr int maxmessages = 4;
    pngmessage messages[maxmessages];
    int messagecount = 0;
    // True when bytes hold the whole PNG.
    bool whole = false;
    // True when an allocation of the encoding failed: the bitmap may well
    // encode once less is in flight.
    bool outofmemory = false;
    pngbytes bytes;
    // The file the bitmap was read from: the PNG is no more readable.
    plat::fileidentity source;
};

// The most bytes the PNG of a bitmap of width x height can take, whatever
// its pixels and palette: the compressed rows at their worst, every chunk
// and every IDAT header.  The encoder reserves that much for the PNG at
// once, so that its buffer is never larger (bitmaps whose dimensions the
// library refuses excepted: nothing is reserved for them).
std::size_t pngsizebound(std::uint32_t width, std::uint32_t height) noexcept;

// Encodes image with its palette from the set setName into result (what
// it held before is dropped), with BMA_TRANSPARENT added to its flags when
// force-transparent is on.  Prints nothing; never throws.
void encodepng(const bitmap& image, const char* setName, encodedpng& result) noexcept;
