#include "console.h"

#include <cstdio>

#include "platform.h"

namespace {

void printpath(std::FILE* stream, const char* path) noexcept
{
    for (const char* c = path; *c; ++c)
        std::fputc(*c == '\\' ? plat::nativeseparator : *c, stream);
}

}  // namespace

void fileline(const char* path, const char* text) noexcept
{
    printpath(stdout, path);
    std::printf(": %s\n", text);
    std::fflush(stdout);
}

void problemline(const char* path, const char* what) noexcept
{
    // The lines of the two streams come in the order they were made.
    std::fflush(stdout);
    std::fputs("pngback: ", stderr);
    printpath(stderr, path);
    std::fprintf(stderr, ": %s\n", what);
    std::fflush(stderr);
}

std::string shownpath(const std::string& path)
{
    std::string shown = path;
    for (char& c : shown)
        if (c == '\\')
            c = plat::nativeseparator;
    return shown;
}

std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
