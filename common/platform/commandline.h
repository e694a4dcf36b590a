// The command lines of pngback and palconv, as the GNU tools take them:
// getopt_long with its habits (a long option's unambiguous prefix,
// "--opt=value" and "--opt value", short options bundled, "--" ending the
// options), the --version text, and the check of standard output at exit.
#pragma once

#include <string>
#include <vector>

namespace cli {

// One option of a program's table: a short letter or none, a long name,
// and what its value is called in "needs ..." where it takes one.
struct optionspec {
    char letter;            // 0: no short form
    const char* name;       // the long name, without "--"
    const char* value;      // the value's description; null: takes none
    bool optional = false;  // the value may be left out; given only after "="
};

// One option as given: which, its value, and how it was spelled.
struct givenoption {
    const optionspec* spec;
    std::string value;
    std::string spelled;  // "-o" or "--output", whatever prefix was typed
    bool hasvalue = false;
};

// Splits the command line into options and operands; the operands keep
// their order and may stand among the options.  False at the first bad
// option with its line in problem ("unknown option '--frob'", "-o needs a
// folder", "--dry-run takes no value", "option '--d' is ambiguous
// (--dither, --dry-run)"); the options before it are in given.
bool splitargs(int argc, char** argv, const std::vector<optionspec>& specs, std::vector<givenoption>& given,
               std::vector<std::string>& operands, std::string& problem);

// Prints the --version text of program on standard output: name and
// version, copyright, licence, and that there is no warranty.
void printversion(const char* program, const char* version);

// Gives standard output, when it is not a terminal, a buffer large enough
// for a help text: a write that fails then fails at a flush that can say
// why.  To be called before anything is printed.
void bufferstdout();

// Flushes and closes standard output at the end of a run; a write that
// failed on the way (a full disk, a closed pipe) is said on standard error
// with the system's reason, and the status becomes 1.
int closestdout(const char* program, int status);

}  // namespace cli
