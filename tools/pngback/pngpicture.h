// The PNG of one bitmap, read from its file and decoded to 8-bit RGBA.
#pragma once

#include <string>
#include <vector>

#include "bitmap.h"
#include "inputbytes.h"
#include "pngread.h"

enum class pictureoutcome {
    decoded,  // picture holds the PNG, of the bitmap's width and height (read: the bytes were read)
    absent,   // no file stands at the name: the bitmap stays as it is
    problem,  // the file cannot be used: problem says why (empty: memory ran out)
};

// Reads the PNG file at path (the tools' backslash form) for image into
// bytes.  The file is read through the
// tools' input rules (a regular file, never a FIFO or a device), never
// through a symbolic link at its name, and bounded in size.  bytes keeps
// its memory for the next call.  Never throws; prints nothing.
pictureoutcome readpngfile(const char* path, const bitmap& image, plat::bytebuffer& bytes,
                           std::string& problem) noexcept;

// Decodes the bytes readpngfile read for image.  A picture of another size
// than the bitmap's is refused.  The rows go to sink as they are decoded
// (see pngio::decoderows): they count only when decoded is returned, and
// the sink looks at picture's size itself before it takes them.  picture
// keeps its memory for the next call.  Makes no file-system call, so that
// any thread may decode; never throws; prints nothing.
pictureoutcome decodepicture(const plat::bytebuffer& bytes, const bitmap& image, pngio::rgbaimage& picture,
                             pngio::rowsink& sink, std::string& problem) noexcept;
