// The steps the per-file drivers share: composing the input path and writing
// the numbered PNG files of a bitmap array.
#pragma once

#include "bitmaparray.h"
#include "boundedformat.h"

// Composes "dir\name" into path.  A path that does not fit is never opened
// (a cut path can name another file): the failure is reported as for a file
// that cannot be opened and false is returned.
bool composeinputpath(char (&path)[pathbuffersize], const char* dir, const char* name);

// Writes entry i of bitmaps as "<inputpath>.NNN.png" (NNN at least three
// digits), announcing each with "attempting to write %s\n".
void writenumbered(const char* inputpath, bitmaparray& bitmaps, const char* setName);
