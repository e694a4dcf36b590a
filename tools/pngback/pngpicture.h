// The PNG of one bitmap, read from its file and decoded to 8-bit RGBA.
#pragma once

#include <string>
#include <vector>

#include "bitmap.h"
#include "pngread.h"

enum class pictureoutcome {
    decoded,  // picture holds the PNG, of the bitmap's width and height
    absent,   // no file stands at the name: the bitmap stays as it is
    problem,  // the file cannot be used: problem says why (empty: memory ran out)
};

// Reads the PNG at path (the tools' backslash form) for image.  The file is
// read through the tools' input rules (a regular file, never a FIFO or a
// device), never through a symbolic link at its name, and bounded in size; a picture of another size than the bitmap's
// is refused.  The rows go to sink as they are decoded (see
// pngio::decoderows): they count only when decoded is returned, and the
// sink looks at picture's size itself before it takes them.  bytes
// receives the file's bytes; it and picture keep their memory for the next
// call.  Never throws; prints nothing.
pictureoutcome readpicture(const char* path, const bitmap& image, std::vector<unsigned char>& bytes,
                           pngio::rgbaimage& picture, pngio::rowsink& sink, std::string& problem) noexcept;
