// pngback's console lines.  Paths are shown with the system's separators,
// and on a terminal a name holding control characters is shown quoted (see
// terminalname.h); to a pipe or a file it keeps its bytes.  Nothing here
// allocates for a name without control characters, so that a line can
// still be printed once memory has run out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One line on standard output: "<path>: <text>".
void fileline(const char* path, const char* text) noexcept;

// One problem line on standard error: "pngback: <path>: <what>".
void problemline(const char* path, const char* what) noexcept;

// The path (or a file name) as the console shows it on stream, for
// composing a longer text.
std::string shownpath(const std::string& path, std::FILE* stream = stderr);

// A count with its noun: "1 pixel", "2 pixels".
std::string counted(std::uint64_t count, const char* one, const char* many);

// Lines made while the files before them are still at work (several jobs),
// kept to be printed after those files' own lines, so that both streams
// read as when each file is put back at once.  Paths are shown as they
// would be printed now.
class heldlines {
public:
    // Add the lines fileline and problemline would print.  Throw when
    // memory runs out.
    void fileline(const char* path, const char* text);
    void problemline(const char* path, const char* what);
    // Prints the lines in the order they were made, and forgets them.
    void print() noexcept;
    bool empty() const { return lines_.empty(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct line {
        bool problem;
        std::string text;
    };
    std::vector<line> lines_;
    std::size_t bytes_ = 0;
};

// While holder is not null, fileline and problemline add their lines to it
// instead of printing them (where memory runs out, they print).  Only the
// main thread prints.
void holdlines(heldlines* holder) noexcept;
