// Small stream helpers shared by the container readers: exact reads,
// little-endian decoding, forward skips of any 32-bit size and the number of
// bytes left in a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace streamio {

// The little-endian 32-bit word at bytes[0..3], built byte by byte so the
// host's byte order and alignment do not matter.
inline std::uint32_t le32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// One fread of size bytes; true when all of them came.
inline bool readexact(std::FILE* stream, void* buffer, std::size_t size)
{
    return std::fread(buffer, 1, size, stream) == size;
}

// Moves the stream position size bytes forward, relative to the current
// position.  A size beyond the end of the file leaves the stream at or past
// the end, so the next read comes up short.  Works for sizes above 2 GiB on
// platforms whose long is 32-bit, and on streams that cannot seek (the bytes
// are then read and dropped).
void skipforward(std::FILE* stream, std::uint32_t size);

// Moves the stream position exactly size bytes forward by seeking; false
// when the stream cannot seek there.  A memory stream refuses to go past
// its end; a regular file does not, so its caller checks bytesleft first.
bool seekforward(std::FILE* stream, std::uint32_t size);

// Moves the stream position back by size bytes (at most LONG_MAX), relative to
// the current position.  False when the stream cannot seek.
bool stepback(std::FILE* stream, long size);

// The number of bytes between the stream's position and the end of its file,
// for a stream over a regular file (a stat of the open file and a position
// query; the position is not moved).  False for any other stream (a pipe, a
// memory stream): the caller then has no bound.
bool bytesleft(std::FILE* stream, std::uint64_t& left);

// The stream's position from the start of its file; false when the stream
// cannot tell it.
bool position(std::FILE* stream, std::uint64_t& at);

}  // namespace streamio
