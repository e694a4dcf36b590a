// Colours brought by the user: with NOLVARCONV_PALETTES naming a folder, a
// palette of the chosen set takes its colours from <folder>/<set>/<index>.<ext>
// where such a file exists (any of the formats of palettefile.h).  The
// palette keeps its built-in alpha unless the file states alpha for all 256
// colours; which palettes a set holds, their indices and kinds never change.
//
// Nothing in the folder is passed over in silence: besides the set folders
// (named after sets, letter case ignored), the sets' pictures <set>.png and
// the palette files, only README.txt and names beginning with "." may stand
// there.  Several files for one palette are accepted when they give the
// same colours.
//
// The folder is read once, in main, before anything is converted, and the
// table is only read afterwards: lookups may run on several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette.h"

namespace paloverride {

constexpr const char* variable = "NOLVARCONV_PALETTES";

// Where one palette of palettes came from: its files' names, and those of
// them that gave its alpha (none: the alpha is the built-in one).
struct source {
    std::int32_t index = 0;
    std::vector<std::string> files;
    std::vector<std::string> alphafiles;
};

// What reading a palette folder for one set found: the set's palettes that
// have a file, with the file's colours, where each came from, one line per
// problem and one per warning (something the user should know that does
// not stop a conversion).
struct found {
    std::vector<palette> palettes;
    std::vector<source> sources;  // one for each of palettes
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// Reads the set's folder in folder (its name matched without regard to
// letter case; no such folder is a warning: every palette keeps its
// colours).  Every problem is reported, each on its own line beginning with
// the path concerned (and line, where the file has lines).
found read(const std::string& folder, const pplset& set);

// Makes the lookup answer with palettes for set (from read, see
// pal::replace); to be called before any lookup may run.
void install(const pplset& set, std::vector<palette> palettes);

// For a converter's main: when the variable is set and not empty and
// setName names a set, reads and installs that set's palettes.  Warnings are
// printed on standard error ("<tool>: warning: ...") and the run goes on.
// False, after printing every problem on standard error (each line
// beginning with "<tool>: "), when the folder has problems: nothing may be
// converted then.  The last line says so in the words of nothing ("nothing
// converted" for the converters).
bool loadfromenvironment(const char* tool, const char* setName, const char* nothing = "nothing converted");

// The same, with the warnings kept in warnings instead of printed: for a
// set the run may turn out not to use, whose warnings are said only once
// it is used.  Problems are printed and refuse the run as above.
bool loadfromenvironment(const char* tool, const char* setName, std::vector<std::string>& warnings,
                         const char* nothing = "nothing converted");

}  // namespace paloverride
