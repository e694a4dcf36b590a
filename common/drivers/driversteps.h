// The steps the per-file drivers share: one failure path for loading an
// input file, and the writing of the numbered PNG files of a bitmap array.
#pragma once

#include <new>

#include "bitmaparray.h"
#include "encodepool.h"
#include "boundedformat.h"
#include "filehold.h"
#include "workfolder.h"

// Prints "unable to load <path>!", the driver's line for a file that did not
// read as a file of its kind.
void printloadfailure(const char* path);

// Opens the input file at path; when it cannot be opened, says so with the
// open failure line and returns an empty holder.
filehold openinput(const char* path);

// Composes "dir\name" into path.  A path that does not fit is never opened
// (a cut path can name another file): the failure is reported as for a file
// that cannot be opened and false is returned.
bool composeinputpath(char (&path)[pathbuffersize], const char* dir, const char* name);

// The scheme of every driver: composes the input path from dir and name,
// then calls convert(inputpath, place), which loads the file into its
// container and writes the PNGs at place (beside the input, or in the
// working folder).  When convert returns false (the file did not load)
// or runs out of memory, the load failure is printed.  Whatever convert
// holds is released on every way out, since it lives in convert alone.
template <typename Convert>
void convertinput(const char* dir, const char* name, Convert convert) noexcept
{
    char inputpath[pathbuffersize];
    if (!composeinputpath(inputpath, dir, name))
        return;
    workfolder::pngplace place(dir, name, inputpath);
    bool loaded = false;
    try {
        loaded = convert(static_cast<const char*>(inputpath), place);
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (!loaded)
        printloadfailure(inputpath);
    encodepool::inputdone();
}

// Hands image out to be written at output, a name made from place's base,
// after its "attempting to write" line: to the encoding workers
// (encodepool.h), which take its content.  whole tells whether output was
// composed whole: a cut name, or a place whose folder cannot be had, is
// reported as unwritable instead.
void submitpng(const char* output, bool whole, workfolder::pngplace& place, bitmap& image, const char* setName);

// Writes entry i of bitmaps as "<base>.NNN.png" (NNN at least three
// digits; base is place's), as submitpng writes each.
void writenumbered(workfolder::pngplace& place, bitmaparray& bitmaps, const char* setName);
