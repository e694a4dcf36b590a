#include "allocgate.h"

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

}  // namespace allocgate
