/*
 * An optional gate, one for the whole process, can veto allocations, while failures are tallied
 * per thread.
 */
#include "allocgate.h"

#include <cstdlib>

namespace allocgate {

namespace {
gate current = nullptr;
// Never reset here, so callers compare readings taken before and after.
thread_local unsigned long failures = 0;
}

gate setgate(gate g) noexcept
{
    gate previous = current;
    current = g;
    return previous;
}

bool allows(kind what, std::size_t bytes) noexcept
{
    if (!current || current(what, bytes))
        return true;
    ++failures;
    return false;
}

void* reallocate(kind what, void* block, std::size_t bytes) noexcept
{
    if (!allows(what, bytes))
        return nullptr;
    void* grown = std::realloc(block, bytes);
    // A gate refusal was already counted in allows; this counts only realloc's own.
    if (!grown)
        ++failures;
    return grown;
}

void shortfall() noexcept { ++failures; }

unsigned long shortfalls() noexcept { return failures; }

}  // namespace allocgate
