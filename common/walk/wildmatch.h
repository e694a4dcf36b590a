#pragma once

// True when the whole name matches the whole pattern: "*" takes any run of
// characters, "?" exactly one, ASCII letters compare without regard to case,
// every other byte must be equal.
bool wildmatch(const char* pattern, const char* name);
