// Palettes as files: the formats that paint programs exchange palettes in,
// read strictly (a UTF-8 byte-order mark allowed before the text formats)
// and written the way those programs write them, so that every editor reads
// the files palconv writes.
//
//   gpl  GIMP palette, text, RGB (a "Channels: RGBA" header, with alpha on
//        every line, is read too)
//   pal  JASC palette, text, three columns (a fourth, alpha, column on every
//        line is read); a RIFF palette, told apart by its content, is read
//   act  Adobe colour table, the 768 bytes of RGB (read with or without the
//        4-byte trailer), no alpha
//   png  a picture of 16 x 16 pixels, read by its pixels whatever its
//        colour type; written indexed, its palette and transparency table
//        the colours
//   hex  one colour a line, RRGGBB in hexadecimal ('#' before it allowed),
//        no alpha
//
// A palette file always holds exactly 256 colours.  A file's alpha counts
// only where it gives all 256 values (hasalpha below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "palette.h"

namespace palfile {

enum class format { gpl, pal, act, png, hex };
constexpr int formatcount = 5;
constexpr format formats[formatcount] = {format::gpl, format::pal, format::act, format::png, format::hex};

// Larger palette files are refused unread.
constexpr std::size_t sizelimit = 65536;

// The file name extension of a format, lower case, without the dot.
const char* extension(format f);

// The name a palette's file takes before its extension: the index in
// decimal, a negative one as "minus1" (a name beginning with "-" would be
// taken for an option by the commands it is typed to).  Both "minus1" and
// "-1" are read.
std::string indexname(std::int32_t index);

// The format of an extension (without the dot, letter case ignored).
bool formatof(std::string_view ext, format& f);

// The extensions of every format, for messages: "gpl, pal, act, png, hex".
const char* extensionlist();

// The colours a file holds; hasalpha when the file states alpha for every
// colour (else rgba's alpha bytes mean nothing).
struct colours {
    std::uint8_t rgba[256][4] = {};
    bool hasalpha = false;
};

// What is wrong with a file: the line it is on (0 for the file as a whole
// and for the binary formats, whose messages give the byte offset) and a
// description.
struct problem {
    int line = 0;
    std::string what;
};

// Parses bytes as a palette file of format f.  False, with the first
// problem found, when they are not one.  Throws std::bad_alloc when memory
// runs short.
bool read(format f, std::string_view bytes, colours& out, problem& wrong);

// The file of format f that holds pal; name goes into the formats that
// carry one (the GIMP palette's Name header).  Throws std::bad_alloc when
// memory runs short.
std::string write(format f, const palette& pal, const std::string& name);

// The path of name in the folder dir, joined with the system's separator
// unless dir ends in one.
std::string joined(const std::string& dir, const std::string& name);

}  // namespace palfile
