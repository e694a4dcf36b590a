#include "allocgate.h"

#include <cstdlib>

namespace allocgate {

namespace {
gate current = nullptr;
}

gate setgate(gate g) noexcept
{
    gate previous = current;
    current = g;
    return previous;
}

bool allows(kind what, std::size_t bytes) noexcept { return !current || current(what, bytes); }

void* reallocate(kind what, void* block, std::size_t bytes) noexcept
{
    return allows(what, bytes) ? std::realloc(block, bytes) : nullptr;
}

}  // namespace allocgate
