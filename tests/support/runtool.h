// Runs one of the built tools (through childprocess.h) and captures its
// standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "childprocess.h"

using toolrun = captured;

// Runs program with args in directory cwd; standard input is empty and
// standard error goes to errfile when one is given (else is discarded).
//
// With CONV_TOOL_RUNNER set (e.g. to wine), the tools run through it
// instead: fontconvpath, pictconvpath, packconvpath, palconvpath and
// pngbackpath stand for the programs named by CONV_FONTCONV_PATH,
// CONV_PICTCONV_PATH, CONV_PACKCONV_PATH, CONV_PALCONV_PATH and
// CONV_PNGBACK_PATH (the Windows builds), the runner is started as
// "runner program args...", and CR LF in the captured output becomes LF.
toolrun runtool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                const std::string& errfile = "");

// A run's exit status and what it printed on each stream.
struct toolresult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program as runtool does, with its standard error kept too: in a file
// beside the directory cwd (not in it, where the tools would find it),
// removed afterwards.  Under a runner, CR LF becomes LF in both streams.
toolresult runwitherrors(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Runs program as runtool does, with its standard output and standard error
// sent to one file, as a console or "2>&1" gives them; out holds that file.
toolrun runmerged(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Starts program as runtool does and returns its process id at once; its
// standard output goes to outfd (or nowhere when outfd is -1).  The tool
// starts with the default action for every signal the tests play with.
pid_t spawntool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                int outfd = -1, const std::string& errfile = "");

// Sets an environment variable, which the tools started meanwhile inherit,
// for as long as it lives; it is unset afterwards.
class environment {
public:
    environment(const char* name, const std::string& value);
    ~environment();
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;

private:
    const char* name_;
};

// The runner named by CONV_TOOL_RUNNER, or nullptr when the tools run directly.
const char* toolrunner();

extern const char* const fontconvpath;
extern const char* const pictconvpath;
extern const char* const packconvpath;
extern const char* const palconvpath;
extern const char* const pngbackpath;
