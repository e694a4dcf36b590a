// Colours brought by the user: with NOLVARCONV_PALETTES naming a folder, a
// palette of the chosen set takes its colours from <folder>/<set>/<index>.<ext>
// where such a file exists (any of the formats of palettefile.h).  Alpha
// bytes the file lacks stay the built-in palette's; which palettes a set
// holds, their indices and kinds never change.
//
// The folder is read once, in main, before anything is converted, and the
// table is only read afterwards: lookups may run on several threads.
#pragma once

#include <string>
#include <vector>

#include "palette.h"

namespace paloverride {

constexpr const char* variable = "NOLVARCONV_PALETTES";

// What reading a palette folder for one set found: the set's palettes that
// have a file, with the file's colours, and one line per problem.
struct found {
    std::vector<palette> palettes;
    std::vector<std::string> problems;
};

// Reads the set's folder in folder (its name matched without regard to
// letter case; no such folder is no problem: every palette keeps its
// colours).  Every problem is reported, each file's on its own line
// beginning with the file's path (and line, where it has lines).
found read(const std::string& folder, const pplset& set);

// Makes the lookup answer with palettes for set (from read); to be called
// before any lookup may run.  An empty run takes the set's override away;
// the overrides of other sets stay.
void install(const pplset& set, std::vector<palette> palettes);

// The palette the lookup gives for builtin, a palette of set: its
// replacement when one is installed, else builtin itself.
const palette& substitute(const pplset& set, const palette& builtin);

// For a converter's main: when the variable is set and not empty and
// setName names a set, reads and installs that set's palettes.  False, after
// printing every problem on standard error (each line beginning with
// "<tool>: "), when the folder has problems: nothing may be converted then.
bool loadfromenvironment(const char* tool, const char* setName);

}  // namespace paloverride
