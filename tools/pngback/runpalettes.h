// The palette folder's colours for a run of pngback: those of the set of
// --set, and Shell's, which font files take whatever the set.  Both are
// read before anything is put back, so that a bad folder refuses the whole
// run; a warning about Shell's (its folder missing, say) is said only once
// a font file is met, for only font files use them when the set is another.
#pragma once

#include <string>

// Reads and installs both sets' palettes from the folder NOLVARCONV_PALETTES
// names.  The set's warnings are printed now, Shell's kept for fontmet when
// Shell is not the set.  False, after printing why, when the folder has
// problems: nothing may be put back.
bool loadrunpalettes(const std::string& setName);

// A font file is about to be put back: Shell's kept warnings are printed,
// the first time only.  Never throws.
void fontmet() noexcept;
