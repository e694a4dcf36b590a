// Child processes of the tests and the benchmark: one started with chosen
// standard streams and directory, one run to its end with its standard
// output captured, one measured through spawnmeter, and one driven line by
// line as a coprocess.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clocks.h"

// Where a child starts and where its standard streams go.
struct childsetup {
    static constexpr int devnull = -1;

    std::string cwd;    // empty: this process's directory
    int in = devnull;   // descriptors that become its standard input,
    int out = devnull;  // output and error; devnull for /dev/null
    int err = devnull;
};

// Starts command and returns its process id; command[0] is looked up in
// PATH when it holds no '/'.  The child starts with the default action for
// SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ, whatever this process does
// with them, and exits with 127 when it cannot start.  Throws
// std::runtime_error when fork fails.
pid_t spawn(const std::vector<std::string>& command, const childsetup& setup);

// Waits for pid: its exit status, -1 when it did not exit normally.
int waitstatus(pid_t pid);

struct captured {
    std::string out;  // everything it printed on standard output
    int status = -1;  // as waitstatus gives it
};

// Runs command to its end with its standard output captured (setup.out is
// not used).
captured runcaptured(const std::vector<std::string>& command, const childsetup& setup);

struct measured {
    cost time;
    long maxrsskb = 0;
    int status = -1;  // the command's exit status; -1 when it did not exit
};

// Runs command through the spawnmeter program at meterpath, which sends the
// command's standard output to /dev/null (setup.out is not used).
measured runmeasured(const std::string& meterpath, const std::vector<std::string>& command, const childsetup& setup);

// A program reading commands on its standard input and answering one line
// each on its standard output; its standard error is this process's.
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
    std::FILE* in_ = nullptr;   // its standard input
    std::FILE* out_ = nullptr;  // its standard output
};
