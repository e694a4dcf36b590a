// Palettes as files: the four formats that paint programs exchange palettes
// in, read strictly and written the way those programs write them.
//
//   gpl  GIMP palette, text, with the "Channels: RGBA" header so that alpha
//        survives (read with or without it)
//   pal  JASC palette, text, three columns (a fourth, alpha, column is read)
//   act  Adobe colour table, 768 bytes of RGB and the 4-byte trailer
//        (read with or without the trailer), no alpha
//   png  an indexed PNG of 16 x 16 pixels holding the values 0 to 255, its
//        PLTE the colours and its tRNS the alpha bytes (alpha read only
//        where the file has a tRNS chunk)
//
// A palette file always holds exactly 256 colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "palette.h"

namespace palfile {

enum class format { gpl, pal, act, png };
constexpr int formatcount = 4;
constexpr format formats[formatcount] = {format::gpl, format::pal, format::act, format::png};

// Larger palette files are refused unread.
constexpr std::size_t sizelimit = 65536;

// The file name extension of a format, lower case, without the dot.
const char* extension(format f);

// The format of an extension (without the dot, letter case ignored).
bool formatof(std::string_view ext, format& f);

// The colours a file holds; alpha only when the file carries it.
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
// problem found, when they are not one.
bool read(format f, std::string_view bytes, colours& out, problem& wrong);

// The file of format f that holds pal; name goes into the formats that
// carry one (the GIMP palette's Name header).
std::string write(format f, const palette& pal, const std::string& name);

// The path of name in the folder dir, joined with the system's separator
// unless dir ends in one.
std::string joined(const std::string& dir, const std::string& name);

}  // namespace palfile
