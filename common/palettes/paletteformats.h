// The readers and writers of each palette file format, one file each
// (palettegpl.cpp, palettejasc.cpp, paletteriff.cpp, paletteact.cpp,
// palettepng.cpp, palettehex.cpp); palettefile.cpp picks among them.  Each
// reader is given the whole file, not empty, and fills every colour it
// accepts.
#pragma once

#include <string>
#include <string_view>

#include "palette.h"
#include "palettefile.h"

namespace palfile::fmt {

bool readgpl(std::string_view bytes, colours& out, problem& wrong);
std::string writegpl(const palette& pal, const std::string& name);

bool readjasc(std::string_view bytes, colours& out, problem& wrong);
std::string writejasc(const palette& pal);

// The other format behind ".pal": a RIFF file of form "PAL ".
bool isriff(std::string_view bytes);
bool readriff(std::string_view bytes, colours& out, problem& wrong);

bool readact(std::string_view bytes, colours& out, problem& wrong);
std::string writeact(const palette& pal);

bool readpng(std::string_view bytes, colours& out, problem& wrong);
std::string writepng(const palette& pal);

bool readhex(std::string_view bytes, colours& out, problem& wrong);
std::string writehex(const palette& pal);

}  // namespace palfile::fmt
