// SHA-256 of bytes in memory, as lower-case hex: what `sha256sum` prints for
// the same bytes.  For tests that pin data too large to write out by hand.
#pragma once

#include <string>

std::string sha256hex(const std::string& bytes);
