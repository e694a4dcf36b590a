// Putting the edited PNGs of one asset file back into it: each bitmap's PNG
// read and mapped onto its palette, the file written when any pixel
// changed, and the file's console lines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "assetfile.h"
#include "assetwrite.h"
#include "backoptions.h"
#include "outsidehint.h"
#include "pngread.h"

// What one run keeps from file to file: the files refused only for colours
// the setting used does not take, and the settings under which all of them
// map.
struct backscratch {
    unsigned long colourrefused = 0;
    settingmask mapsunder = settingmask().set();
};

// notasset: a file met in a folder that is no asset file at all, passed
// over with its line.
enum class fileresult { written, unchanged, failed, notasset };

// One asset file on its way back, in three steps: gathered (the asset file
// and its PNGs read, on the main thread), mapped (each PNG decoded and its
// pixels mapped onto the file's bytes, on any thread: no file-system call,
// no line printed), and finished (its lines printed, the file written, on
// the main thread).  An object is used for file after file: its buffers
// keep their memory, so that the next file neither takes it anew nor
// touches fresh pages.
struct filework;

struct fileworkdeleter {
    void operator()(filework* work) const noexcept;
};
using fileworkptr = std::unique_ptr<filework, fileworkdeleter>;

// A new one; null when memory has run out.
fileworkptr newfilework() noexcept;

// Reads the asset at assetpath (the tools' backslash form), named name in
// its folder, and the PNGs of its bitmaps, into work.  walked: the file was
// met in a folder, not named; one that is no asset file is then passed
// over, while a named one is refused.  Never throws; prints nothing.
void gatherfile(filework& work, const std::string& assetpath, const char* name, assetkind kind, const assetplace& place,
                const backoptions& options, bool walked) noexcept;

// The path of the asset file gathered last.
const std::string& workpath(const filework& work) noexcept;

// The memory work's buffers keep for the next file, in bytes.
std::size_t heldbytes(const filework& work) noexcept;

// Lets work's buffers go where together they keep more than most bytes.
void trimwork(filework& work, std::size_t most) noexcept;

// The memory work holds now, in bytes.
std::size_t workbytes(const filework& work) noexcept;

// Decodes the PNGs gathered and maps their pixels into the file's bytes,
// into picture's memory (one for each thread).  Never throws; prints
// nothing.
void mapfile(filework& work, const backoptions& options, pngio::rgbaimage& picture) noexcept;

// Prints the file's lines and writes it where a pixel changed: one line on
// standard output, one on standard error for each problem.  In a dry run,
// written means it would be.
fileresult finishfile(filework& work, const backoptions& options, backscratch& scratch) noexcept;
