// Points at which the tests change the tree under a running tool, so that a
// race is played out exactly where it matters instead of by waiting and
// hoping.  Nothing in the tools sets these; only the tests' own builds do.
#pragma once

namespace testseam {

// Called, when set, at each named point with the name concerned:
//   "listed"  a directory was opened and its first entry read (its search text)
//   "enter"   a subdirectory is about to be opened (its entry name)
//   "open"    an input is about to be opened (its path as composed)
//   "created" a PNG's file was just created, before anything else (the
//             output name); a named temporary file is not registered yet
//   "name"    a finished PNG is about to take its name (the output name)
//   "read"    pngback opened an asset file and took its identity, before
//             reading it (its path)
//   "replace" a file that replaces one known to it (pngback's) has its
//             temporary name and is about to take the name (the name)
//   "replaced" it was exchanged with the name, the file that stood there
//             now under the temporary name; or, where names cannot be
//             exchanged, the file at the name got a second temporary name
//             for its backup (the name)
using hook = void (*)(const char* point, const char* name);
extern hook at;

// True: every PNG is written under a named temporary file, as where the
// file system has no unnamed files.
extern bool namedtemp;

// True: an unnamed file is named through /proc/self/fd, as where the
// kernel refuses to name it through its descriptor.
extern bool procnaming;

// True: names are never exchanged, as where the file system cannot.
extern bool noexchange;

inline void reach(const char* point, const char* name)
{
    if (at)
        at(point, name);
}

}  // namespace testseam
