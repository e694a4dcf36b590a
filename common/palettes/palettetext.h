// What the palette file readers share: the problem a reader reports, the
// quoting of the file's own text in messages, and the pieces of the text
// formats (lines, words, decimal components).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "palettefile.h"

namespace palfile::text {

// Records the problem and returns false, for "return fail(...)".
bool fail(problem& wrong, int line, std::string what);

// A piece of the file for a message: at most 24 bytes, anything but
// printable ASCII shown as '?', so that no message carries control bytes;
// "..." follows when the piece is longer.
std::string shown(std::string_view piece);

// The same in single quotes.
std::string quoted(std::string_view piece);

// bytes without the UTF-8 byte-order mark that Windows editors put first.
std::string_view withoutbom(std::string_view bytes);

// The file's lines, each without its line end ("\n" or "\r\n").  A final
// line end does not start another line.
std::vector<std::string_view> splitlines(std::string_view bytes);

bool isblank(char c);
std::string_view trimmed(std::string_view piece);
bool startswith(std::string_view piece, std::string_view start);

// Takes the next blank-separated word off the front of rest.
std::string_view nextword(std::string_view& rest);

bool alldigits(std::string_view word);

// One colour component: a decimal number from 0 to 255.
bool component(std::string_view word, int line, std::uint8_t& value, problem& wrong);

// count components from the front of rest into rgba.
bool components(std::string_view& rest, int count, int line, std::uint8_t* rgba, problem& wrong);

// The refusal of a palette of n colours, saying how to make it 256.
std::string colourcount(int n);

}  // namespace palfile::text
