// Child processes of the runner: a measured run of a tool, and the floor
// as a coprocess driven line by line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

#include "clocks.h"

struct measured {
    cost time;
    long maxrsskb = 0;
    int status = -1;   // the tool's exit status; -1 when it did not exit
};

// Runs program with arguments through benchspawn at spawnpath.
measured runmeasured(const std::string& spawnpath, const std::vector<std::string>& command);

// A program reading commands on its standard input and answering one line
// each on its standard output.
class coprocess {
public:
    explicit coprocess(const std::vector<std::string>& command);
    ~coprocess();
    coprocess(const coprocess&) = delete;
    coprocess& operator=(const coprocess&) = delete;

    // Empty once the program has gone.
    std::string readline();
    void writeline(const std::string& line);

private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;    // its standard input
    std::FILE* out_ = nullptr;   // its standard output
};
