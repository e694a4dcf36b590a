// What a file system lets the tools do when they put a PNG in place, found
// out once and remembered for each file system (by its device number), not
// once for the run: a run may cross from a local disk onto a network share
// or a FUSE mount that has neither unnamed files, renames that refuse to
// replace, nor hard links.  An ability is taken as missing only from a
// probe or from an error that means exactly that; a call failing for any
// other reason (a directory removed meanwhile, a full disk, a refused
// permission) fails that one PNG and teaches nothing.
#pragma once

#ifndef _WIN32
#include <sys/types.h>

namespace fsabilities {

// The ways of giving a finished file a free name, in the order they are tried.
enum class way {
    unnamed,    // an unnamed file (O_TMPFILE), then linked at the name
    noreplace,  // a named temporary file renamed with RENAME_NOREPLACE
    link,       // a named temporary file linked at the name, then removed
    exchange,   // a file exchanged with the one at a name (RENAME_EXCHANGE)
};

// Whether the file system holding the directory dir is known to lack w.
// Costs no call until some file system was found lacking something.
bool lacks(int dir, way w);

// Records that the file system holding dir lacks w.
void cannot(int dir, way w);

// Whether error, from the call that makes w, means the file system has no
// such thing (rather than that this one call failed).
bool meanscannot(way w, int error);

// How this process gives an unnamed file a name.
enum class naming {
    unknown,     // not decided yet: the probe could not run here
    descriptor,  // linkat through the descriptor itself (AT_EMPTY_PATH)
    proc,        // linkat through the file's entry in /proc/self/fd
    none,        // neither: no unnamed file can be named
};

// Decided once per process by a probe on a throwaway unnamed file in dir,
// never from the failure of a real PNG's link; the probe makes no name
// anywhere.  unknown when the probe could not run (no unnamed file could
// be made in dir) or said nothing (an error of another kind).
naming unnamednaming(int dir);

// Records how an unnamed file was given a name, once that succeeded.
void learnnaming(naming way);

// Whether names can be removed from the directory dir: not so in an
// append-only or immutable directory, where a temporary name, once made,
// could never be taken away again.  cached points at the caller's memory of
// the answer for this directory (0 unknown, 1 allowed, -1 not), or is null.
bool removalallowed(int dir, signed char* cached);

}  // namespace fsabilities
#endif
