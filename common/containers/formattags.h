// The four-byte tags of the input formats.  A tag is compared as the
// little-endian 32-bit word its four ASCII bytes make: the first byte in
// file order is the low byte, so "PBMP" reads as 0x504D4250.
#pragma once

#include <cstdint>

constexpr std::uint32_t formattag(const char (&tag)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3])) << 24;
}

constexpr std::uint32_t tagPBMP = formattag("PBMP");  // a bitmap record
constexpr std::uint32_t tagdata = formattag("data");  // a record's pixel rows
constexpr std::uint32_t tagPiDX = formattag("PiDX");  // a record's palette index
constexpr std::uint32_t tagPBMA = formattag("PBMA");  // a bitmap array stream
constexpr std::uint32_t taghead = formattag("head");  // an array's count

static_assert(tagPBMP == 0x504D4250);
