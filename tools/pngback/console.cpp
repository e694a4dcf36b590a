/*
 * Turns a path and its text into one console line, either printed at once or kept in the holder
 * that holdlines set. The two free functions try the holder first and print when there is none or
 * when adding to it throws, so running out of memory does not lose the line. Printing allocates
 * only to quote a name with control characters on a terminal. The holder is a plain global without
 * a lock.
 */
#include "console.h"

#include <exception>
#include <utility>

#include "platform.h"
#include "terminalname.h"

namespace {

// Borrowed, not owned: holdlines must be given null before the object it points to is destroyed.
heldlines* held = nullptr;

void printraw(std::FILE* stream, const char* path, bool controls) noexcept
{
    for (const char* c = path; *c; ++c) {
        const char shown = *c == '\\' ? plat::nativeseparator : *c;
        // Only without the memory to quote it: a control is not sent raw.
        std::fputc(controls && (static_cast<unsigned char>(shown) < 0x20 || shown == 0x7f) ? '?' : shown, stream);
    }
}

void printpath(std::FILE* stream, const char* path) noexcept
{
    if (!plat::hascontrols(path) || !plat::isterminal(stream)) {
        printraw(stream, path, false);
        return;
    }
    // The quoted text is complete before fputs starts, so a throw leaves nothing half printed
    // ahead of the fallback.
    try {
        std::fputs(shownpath(path, stream).c_str(), stream);
    } catch (const std::exception&) {
        printraw(stream, path, true);
    }
}

// Adds a line to the held ones; false when it must be printed now.
template <typename add>
bool holding(add&& adding) noexcept
{
    if (!held)
        return false;
    // A throw leaves the holder unchanged, because the text is built before push_back and bytes_
    // grows last; the line printed instead does not show up twice.
    try {
        adding(*held);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void heldlines::fileline(const char* path, const char* text)
{
    std::string made = shownpath(path, stdout) + ": " + text + "\n";
    lines_.push_back({false, std::move(made)});
    bytes_ += sizeof(line) + lines_.back().text.size();
}

void heldlines::problemline(const char* path, const char* what)
{
    std::string text = "pngback: " + shownpath(path, stderr) + ": " + what + "\n";
    lines_.push_back({true, std::move(text)});
    bytes_ += sizeof(line) + lines_.back().text.size();
}

void heldlines::print() noexcept
{
    for (const line& l : lines_) {
        // Flushing around every line keeps the order across two separately buffered streams.
        std::fflush(stdout);
        std::fputs(l.text.c_str(), l.problem ? stderr : stdout);
        std::fflush(l.problem ? stderr : stdout);
    }
    lines_.clear();
    bytes_ = 0;
}

void holdlines(heldlines* holder) noexcept { held = holder; }

void fileline(const char* path, const char* text) noexcept
{
    if (holding([&](heldlines& h) { h.fileline(path, text); }))
        return;
    printpath(stdout, path);
    std::printf(": %s\n", text);
    std::fflush(stdout);
}

void problemline(const char* path, const char* what) noexcept
{
    if (holding([&](heldlines& h) { h.problemline(path, what); }))
        return;
    // The lines of the two streams come in the order they were made.
    std::fflush(stdout);
    std::fputs("pngback: ", stderr);
    printpath(stderr, path);
    std::fprintf(stderr, ": %s\n", what);
    std::fflush(stderr);
}

std::string shownpath(const std::string& path, std::FILE* stream)
{
    std::string shown = path;
    for (char& c : shown)
        if (c == '\\')
            c = plat::nativeseparator;
    return plat::shownname(shown, stream);
}

std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
