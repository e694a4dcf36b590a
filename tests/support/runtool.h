// Runs one of the built tools and captures its standard output.
#pragma once

#include <string>
#include <vector>

struct toolrun {
    std::string out;   // everything the tool printed on standard output
    int status = -1;   // exit status, -1 when it did not exit normally
};

// Runs program with args in directory cwd; standard input is empty and
// standard error goes to errfile when one is given (else is discarded).
toolrun runtool(const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, const std::string& errfile = "");

extern const char* const fontconvpath;
extern const char* const pictconvpath;
extern const char* const packconvpath;
