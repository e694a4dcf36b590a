// Writing one bitmap as an indexed PNG file: the encoding (pngencode.h) and
// the placing of its result at the output name, which prints the console
// lines of the bitmap.
#pragma once

#include "bitmap.h"
#include "pngencode.h"

// Puts the encoded PNG at path and prints the bitmap's lines, as the writer
// of one bitmap prints them: the output is judged and created first (a name
// refused gets its "unable to open" line and nothing else), then come the
// palette lookup's lines, the flags line and the library's messages, then
// the bytes are written and the file takes the name when whole.  Releases
// the result's bytes.  Main thread only: every file-system call and every
// line of the tools is made here, in the order of the bitmaps.
void placepng(const char* path, encodedpng& result) noexcept;

// The input file whose bitmaps are written from now on (main thread): each
// PNG is made no more readable than it, whoever may read the folder.
void pngsource(const plat::fileidentity& source) noexcept;
const plat::fileidentity& pngsource() noexcept;

// Encodes image and places it at path, in one step.
void writepng(const char* path, bitmap& image, const char* setName) noexcept;
