/*
 * Runs one table of pattern, name and expected result through wildmatch, so covering a new
 * situation means adding a row, not a test.
 */
#include "wildmatch.h"

#include <gtest/gtest.h>

namespace {

// Rows fill this by position, and the first two members share a type, so swapping pattern and name
// still compiles but tests something else.
struct matchcase {
    const char* pattern;
    const char* name;
    bool matches;
};

// The folding rows use pairs 0x20 apart, as upper and lower case letters are: '[' is 0x5B and '{'
// is 0x7B, so blindly masking that bit would wrongly match them. A hex escape takes in every hex
// digit after it, so "\xE9" needs a non-hex character or the string's end next.
const matchcase cases[] = {
    // the tools' patterns: the extension in any letter case, nothing more, nothing less
    matchcase{"*.pft", "font.pft", true},
    matchcase{"*.pft", "FONT.PFT", true},
    matchcase{"*.pft", "Font.Pft", true},
    matchcase{"*.pft", "a.b.pft", true},
    matchcase{"*.pft", ".pft", true},
    matchcase{"*.pft", "font.pftx", false},
    matchcase{"*.pft", "font.pf", false},
    matchcase{"*.pft", "fontpft", false},
    matchcase{"*.pft", "", false},
    matchcase{"*.bmp", "a.pft.000.png", false},
    matchcase{"*.bmp", "x.png", false},
    // stars
    matchcase{"*", "", true},
    matchcase{"*", "anything.at.all", true},
    matchcase{"***", "", true},
    matchcase{"abc*", "abc", true},
    matchcase{"abc*", "abcdef", true},
    matchcase{"abc*", "ab", false},
    matchcase{"a**c", "abbbc", true},
    matchcase{"a*b*c", "axxbyyc", true},
    matchcase{"a*b*c", "axxcyyb", false},
    // question marks
    matchcase{"a?c", "abc", true},
    matchcase{"a?c", "aXc", true},
    matchcase{"a?c", "ac", false},
    matchcase{"a?c", "abbc", false},
    matchcase{"*?x", "abx", true},
    matchcase{"*?x", "x", false},
    matchcase{"*?", "a", true},
    matchcase{"*?", "", false},
    matchcase{"?", "", false},
    // empty pattern
    matchcase{"", "", true},
    matchcase{"", "a", false},
    // case folding touches ASCII letters only
    matchcase{"[", "{", false},
    matchcase{"@", "`", false},
    matchcase{"\xE9.bmp", "\xE9.BMP", true},
    matchcase{"\xE9.bmp", "\xC9.bmp", false},
    matchcase{"*\xFF", "a\xFF", true},
};

TEST(wildmatch, matcheswholenameagainstwholepattern)
{
    // EXPECT_EQ doesn't stop the loop, so one run reports each failing row, identified by the
    // streamed text.
    for (const matchcase& c : cases)
        EXPECT_EQ(wildmatch(c.pattern, c.name), c.matches) << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

}  // namespace
