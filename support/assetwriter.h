// Builds the tools' input formats in memory: "PBMP" records, "PBMA" streams
// and font files, with knobs for making damaged files.  Used by the tests,
// the sample tree and the benchmark corpus; not part of the three tools.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formattags.h"

namespace assetwriter {

// Little-endian bytes of a 32-bit word.
std::string le32(std::uint32_t value);

// A chunk: tag (formattags.h), size word (the payload's length unless
// given), payload.
std::string chunk(std::uint32_t tag, const std::string& payload, std::optional<std::uint32_t> size = std::nullopt);

// The same with the tag written out: any four bytes, such as a tag no reader knows.
inline std::string chunk(const char (&tag)[5], const std::string& payload,
                         std::optional<std::uint32_t> size = std::nullopt)
{
    return chunk(formattag(tag), payload, size);
}

// One bitmap as it will be stored.
struct storedbitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> pixels;          // the data chunk's payload
    std::optional<std::int32_t> paletteIndex;  // a "PiDX" chunk when set
};

// A bitmap whose pixel (x, y) is pixel(x, y); rows are stored stride
// ((width + 3) & ~3) bytes apart, the padding filled with padbyte.
storedbitmap makebitmap(std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint8_t(std::uint32_t x, std::uint32_t y)>& pixel,
                        std::uint32_t flags = 0, std::optional<std::int32_t> paletteIndex = std::nullopt,
                        std::uint8_t padbyte = 0);

// Knobs for damaged records.
struct recordoptions {
    std::optional<std::uint32_t> magic;     // instead of "PBMP"
    std::optional<std::uint32_t> datatag;   // instead of "data"
    std::optional<std::uint32_t> datasize;  // instead of pixels.size()
    std::string beforedata;                 // bytes between header and data chunk
    std::string trailing;                   // raw bytes after the PiDX chunk (other chunks)
    std::uint8_t carriedbyte = 0;           // fill of the uninterpreted header bytes
    std::optional<std::uint32_t> pidxsize;  // PiDX size word instead of 4
};

// The stored "PBMP" record: 36-byte header, data chunk, PiDX chunk (when the
// bitmap has an index), then options.trailing.
std::string pbmprecord(const storedbitmap& image, const recordoptions& options = {});

// A "PBMA" stream: "PBMA" chunk header, "head" chunk header, the two head
// words (the first holding the count, records.size() unless given), then
// afterhead (raw probes) and the records, concatenated.
std::string pbmastream(const std::vector<std::string>& records, std::optional<std::uint32_t> countword = std::nullopt,
                       const std::string& afterhead = "");

// Knobs for damaged streams (the overload below).
struct streamoptions {
    std::optional<std::uint32_t> countword;  // head word 1, records.size() unless given
    std::uint32_t word2 = 0;                 // head word 2
    std::string afterhead;                   // raw bytes between the head words and the records
    std::optional<std::uint32_t> pbmatag;    // instead of "PBMA"
    std::optional<std::uint32_t> pbmasize;   // instead of the length of what follows it
    std::optional<std::uint32_t> headtag;    // instead of "head"
    std::optional<std::uint32_t> headsize;   // instead of 8
};

std::string pbmastream(const std::vector<std::string>& records, const streamoptions& options);

// A font file: a block of blocksize bytes (byte i is fontblockbyte(i)), then
// the stream.
std::uint8_t fontblockbyte(std::size_t i);
std::string fontfilebytes(const std::string& stream, std::size_t blocksize = 2300);

// Writes bytes to path (a plain '/' path); false on failure.
bool writefile(const std::string& path, const std::string& bytes);

}  // namespace assetwriter
