// Names shown on a terminal: a name holding control characters could move
// the cursor, clear the screen or retitle the window when printed raw.  On
// a terminal such a name is shown quoted as a shell reads it back
// ('a'$'\033''[2J'); to a pipe or a file every name keeps its bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// Whether stream is a terminal.  The answer for standard output and
// standard error is taken once and kept.
bool isterminal(std::FILE* stream) noexcept;

// Whether name holds a byte a terminal takes as a control: the C0 controls,
// DEL, and the C1 controls as UTF-8 writes them (0xC2 0x80 to 0xC2 0x9F).
bool hascontrols(std::string_view name) noexcept;

// The name quoted for a shell: in single quotes, a quote as '\'', each run
// of control characters as $'...' with C escapes (\t, \n, ...) or three
// octal digits (\033).  A name without controls is returned as it is.
std::string terminalquoted(std::string_view name);

// The name as it may be printed on stream: quoted when stream is a
// terminal and the name holds controls, else unchanged.
std::string shownname(std::string_view name, std::FILE* stream);

// The same without allocating where nothing changes: name itself, or the
// quoted name kept in keep ("?" when there is no memory to quote it).
const char* shownname(const char* name, std::FILE* stream, std::string& keep) noexcept;

}  // namespace plat
