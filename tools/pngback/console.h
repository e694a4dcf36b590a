// pngback's console lines.  Paths are shown with the system's separators,
// and on a terminal a name holding control characters is shown quoted (see
// terminalname.h); to a pipe or a file it keeps its bytes.  Nothing here
// allocates for a name without control characters, so that a line can
// still be printed once memory has run out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One line on standard output: "<path>: <text>".
void fileline(const char* path, const char* text) noexcept;

// One problem line on standard error: "pngback: <path>: <what>".
void problemline(const char* path, const char* what) noexcept;

// The path (or a file name) as the console shows it on stream, for
// composing a longer text.
std::string shownpath(const std::string& path, std::FILE* stream = stderr);

// A count with its noun: "1 pixel", "2 pixels".
std::string counted(std::uint64_t count, const char* one, const char* many);
