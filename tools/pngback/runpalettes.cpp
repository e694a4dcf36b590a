/*
 * Loads the chosen set's palettes, then Shell's, holding back the second load's warnings in a
 * shared list that the first font file prints and empties.
 */
#include "runpalettes.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "palette.h"
#include "paletteoverride.h"
#include "terminalname.h"

namespace {

// Shell's warnings until the first font file; pngback runs on one thread.
std::vector<std::string> shellwarnings;

}  // namespace

bool loadrunpalettes(const std::string& setName)
{
    const char* const nothing = "nothing put back";
    if (!paloverride::loadfromenvironment("pngback", setName.c_str(), nothing))
        return false;
    // A set that is itself Shell ends here without a second load, leaving the list empty.
    return pal::samename(setName.c_str(), "Shell") ||
           paloverride::loadfromenvironment("pngback", "Shell", shellwarnings, nothing);
}

void fontmet() noexcept
{
    for (const std::string& line : shellwarnings) {
        std::string keep;
        try {
            std::fprintf(stderr, "pngback: warning: %s\n", plat::shownname(line.c_str(), stderr, keep));
        } catch (const std::exception&) {
            // Caught per line, so one failed allocation neither loses the remaining warnings nor
            // escapes this noexcept function, which would terminate the program.
            std::fprintf(stderr, "pngback: warning: (out of memory)\n");
        }
    }
    shellwarnings.clear();
}
