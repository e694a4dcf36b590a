// Watches, for as long as it lives, the containers' allocations of one kind
// (allocgate.h): the sizes they ask for, and a failure as if memory had run
// out for every one after the first few.  One watch at a time.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "allocgate.h"

class allocwatch {
public:
    static constexpr std::size_t always = std::numeric_limits<std::size_t>::max();

    // The first `allowed` allocations of kind what go ahead, the rest fail.
    explicit allocwatch(allocgate::kind what, std::size_t allowed = always);
    ~allocwatch();
    allocwatch(const allocwatch&) = delete;
    allocwatch& operator=(const allocwatch&) = delete;

    // The bytes of every allocation of the kind asked for, failed ones too.
    const std::vector<std::size_t>& requests() const { return requests_; }
    // The largest of them; 0 when there was none.
    std::size_t largest() const;

private:
    static bool gate(allocgate::kind what, std::size_t bytes);

    allocgate::kind what_;
    std::size_t allowed_;
    std::vector<std::size_t> requests_;
    allocgate::gate previous_;
};
