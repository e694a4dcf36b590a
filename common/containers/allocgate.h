// A test seam in front of the containers' allocations.  Production code never
// sets a gate; a test may install one to make a chosen allocation fail as if
// memory had run out, or to watch the sizes that the readers ask for.
// Every allocation of theirs that fails, refused by the gate or by the
// system, is counted, so that a caller can tell a reader that ran out of
// memory from one that refused its input.
#pragma once

#include <cstddef>

namespace allocgate {

enum class kind { pixels, record, storage };

// Returns false to make the allocation fail.
using gate = bool (*)(kind what, std::size_t bytes);

// Installs gate (nullptr removes it) and returns the previous one.
gate setgate(gate g) noexcept;

// True when the allocation of bytes for what may go ahead.
bool allows(kind what, std::size_t bytes) noexcept;

// std::realloc(block, bytes) for what.  When the gate refuses, the call
// fails as realloc does for want of memory: null comes back and the block is
// untouched and still the caller's, so the caller's own handling of a failed
// realloc is what runs.
void* reallocate(kind what, void* block, std::size_t bytes) noexcept;

// Called by a reader whose allocation came back null.
void shortfall() noexcept;

// How many of the containers' allocations failed on this thread so far.
unsigned long shortfalls() noexcept;

}  // namespace allocgate
