// What a piece of code prints on the console, for the tests of the code
// that prints directly: the loaders, the palette lookup, the PNG writer and
// the drivers.
#pragma once

#include <functional>
#include <string>

// What call prints on standard output.
std::string stdoutof(const std::function<void()>& call);

struct consoletext {
    std::string out;  // standard output
    std::string err;  // standard error
};

// What call prints on standard output and on standard error.
consoletext consoleof(const std::function<void()>& call);
