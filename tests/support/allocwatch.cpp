/*
 * Records the container allocations of one kind through a gate installed in allocgate; the gate is
 * a static function, so it finds its watch through the shared pointer current.
 */
#include "allocwatch.h"

#include <algorithm>
#include <stdexcept>

namespace {

allocwatch* current = nullptr;

}  // namespace

allocwatch::allocwatch(allocgate::kind what, std::size_t allowed) : what_(what), allowed_(allowed)
{
    if (current)
        throw std::logic_error("one allocwatch at a time");
    current = this;
    previous_ = allocgate::setgate(&gate);
}

allocwatch::~allocwatch()
{
    allocgate::setgate(previous_);
    current = nullptr;
}

std::size_t allocwatch::largest() const
{
    return requests_.empty() ? 0 : *std::max_element(requests_.begin(), requests_.end());
}

bool allocwatch::gate(allocgate::kind what, std::size_t bytes)
{
    allocwatch& watch = *current;
    if (what != watch.what_)
        return true;
    // Compared before this request is recorded: with allowed_ at 2, the first two requests pass
    // and the third fails.
    bool allowed = watch.requests_.size() < watch.allowed_;
    watch.requests_.push_back(bytes);
    return allowed;
}
