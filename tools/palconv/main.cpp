// palconv: the built-in palettes as files for paint programs, and a check of
// a palette folder as the converters read it (NOLVARCONV_PALETTES).
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "palette.h"
#include "palettefile.h"
#include "paletteoverride.h"
#include "palexport.h"
#include "platform.h"
#include "setfinder.h"
#include "tempregistry.h"

#ifndef PALCONV_VERSION
// A build that defines its own value must give a string literal, since it is printed with %s.
#define PALCONV_VERSION "1.0"
#endif

namespace {

const char* const usage = "Usage: palconv list\n"
                          "       palconv export DIR [--set NAME]... [--format LIST|all] [--force]\n"
                          "       palconv check DIR [--set NAME]...\n"
                          "       palconv sets [-r] PATH...\n"
                          "       palconv --help | --version\n";

// Printed straight after usage, hence the empty first line. The number of sets and the list of
// formats are plain text here and do not follow the tables, so a change there has to be repeated
// by hand.
const char* const help =
    "\n"
    "The palettes built into fontconv, pictconv and packconv, as files.\n"
    "\n"
    "Commands:\n"
    "  list          print every palette set with its palettes (index, kind)\n"
    "  export DIR    write each palette as DIR/<set>/<index>.gpl (other formats\n"
    "                with --format), and a picture of each set as DIR/<set>.png\n"
    "  check DIR     read a palette folder as the converters read it, print\n"
    "                every problem and where each palette's colours come from;\n"
    "                status 1 when there is any problem\n"
    "  sets PATH...  for the asset files PATH names (files, or folders' files),\n"
    "                the palettes their bitmaps name and, for every set, how\n"
    "                many bitmaps would fall back to its palette -1; the sets\n"
    "                that hold every palette named are the ones to convert with\n"
    "\n"
    "Options:\n"
    "  --set=NAME      only this set (letter case ignored); may be repeated;\n"
    "                  all 19 sets when left out\n"
    "  --format=LIST   the formats to export, separated by commas, or all\n"
    "                  (default gpl): gpl (GIMP palette), pal (JASC palette),\n"
    "                  act (Adobe colour table), png (16 x 16 picture, with\n"
    "                  alpha), hex (RRGGBB lines)\n"
    "  --force         replace files that already exist\n"
    "  -r, --recursive (sets) take the asset files of folders' subfolders too\n"
    "  -h, --help      print this help\n"
    "  --version       print the version\n"
    "An option's value follows it after \"=\" or as the next argument (--set\n"
    "NAME); \"--\" ends the options.\n"
    "\n"
    "The converters take the colours of a palette from\n"
    "<folder>/<set>/<index>.<ext> when the environment variable\n"
    "NOLVARCONV_PALETTES names that folder; several files for one palette must\n"
    "give the same colours.\n"
    "\n"
    "Exit status: 0 success, 1 a file failed or has problems, 2 usage error.\n";

// The command line after parsing. For sets only paths and recursive are filled in; for the other
// commands sets and formats are never empty, and dir is not empty for export and check. The set
// pointers are not owned.
struct command {
    std::string name;
    std::string dir;
    std::vector<std::string> paths;  // of sets
    bool recursive = false;
    std::vector<const pplset*> sets;
    std::vector<palfile::format> formats;
    bool force = false;
    // Tells a missing --format from a given one, so that the default gpl is put in only when none
    // was given.
    bool formatgiven = false;
};

// Returns the usage status, so a caller can report and leave in one statement.
int usageerror(const std::string& what)
{
    std::fprintf(stderr, "palconv: %s\nTry 'palconv --help'.\n", what.c_str());
    return 2;
}

// Appends the named formats in their order and drops repeats: "gpl,png,gpl" gives gpl and png.
// Names before an unknown one have already been added when it returns false, which does no harm
// because parse then gives up.
bool addformats(std::string_view list, std::vector<palfile::format>& formats)
{
    while (true) {
        std::size_t comma = list.find(',');
        palfile::format f;
        // For the last name comma is npos, and substr then takes all that is left.
        if (!palfile::formatof(list.substr(0, comma), f))
            return false;
        bool have = false;
        for (palfile::format g : formats)
            have = have || g == f;
        if (!have)
            formats.push_back(f);
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

// The value of an option given as "--opt value" or "--opt=value".
bool optionvalue(const std::vector<std::string>& args, std::size_t& i, const std::string& option, std::string& value)
{
    const std::string& arg = args[i];
    if (arg == option) {
        // The option is the last argument, so there is no value to take.
        if (i + 1 >= args.size())
            return false;
        // Moves the caller's index onto the value, so that parse does not read it again as an
        // operand. The next argument is taken whatever it looks like, even with a leading dash.
        value = args[++i];
        return true;
    }
    // One character more than the option is compared, to include the equals sign. For --set=Shell
    // that is 6 characters, and the value starts at position 6. An empty value after the sign
    // still counts as given.
    if (arg.compare(0, option.size() + 1, option + "=") == 0) {
        value = arg.substr(option.size() + 1);
        return true;
    }
    return false;
}

bool startswith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Parses what follows the command word; 0 when it is good, else the status.
int parse(const std::vector<std::string>& args, command& cmd)
{
    bool options = true;
    std::vector<std::string> operands;
    // args[0] is the command word.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // An empty argument and a lone dash are operands too, as is everything after "--".
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (cmd.name == "sets" && (arg == "-r" || arg == "--recursive")) {
            cmd.recursive = true;
        } else if (cmd.name != "list" && cmd.name != "sets" && (arg == "--set" || startswith(arg, "--set="))) {
            if (!optionvalue(args, i, "--set", value))
                return usageerror("--set needs a set name");
            // Only the set of the answer is used here; the index -1 merely completes the lookup.
            const pplset* set = pal::findpal(-1, value.c_str()).set;
            if (!set)
                return usageerror("no palette set is named '" + value + "' (palconv list shows them)");
            cmd.sets.push_back(set);
        } else if (cmd.name == "export" && (arg == "--format" || startswith(arg, "--format="))) {
            if (!optionvalue(args, i, "--format", value))
                return usageerror("--format needs a list of formats");
            // "all" replaces what earlier --format options collected, and a later list then adds
            // nothing twice.
            if (value == "all")
                cmd.formats.assign(std::begin(palfile::formats), std::end(palfile::formats));
            else if (!addformats(value, cmd.formats))
                return usageerror("unknown format in '" + value + "' (" + palfile::extensionlist() + ", or all)");
            cmd.formatgiven = true;
        } else if (cmd.name == "export" && arg == "--force") {
            cmd.force = true;
        } else {
            return usageerror("unknown option '" + arg + "' for " + cmd.name);
        }
    }
    // sets takes any number of operands and leaves here, before the defaults for sets and formats
    // are filled in.
    if (cmd.name == "sets") {
        if (operands.empty())
            return usageerror("sets needs a file or folder");
        cmd.paths = operands;
        return 0;
    }
    // list takes no operand, export and check exactly one. With too many, operands[wanted] is the
    // first one left over.
    const std::size_t wanted = cmd.name == "list" ? 0 : 1;
    if (operands.size() < wanted)
        return usageerror(cmd.name + " needs a folder");
    if (operands.size() > wanted)
        return usageerror("unexpected argument '" + operands[wanted] + "'");
    if (wanted)
        cmd.dir = operands[0];
    // An empty argument passes the count above, so it is caught here.
    if (cmd.dir.empty() && wanted)
        return usageerror(cmd.name + " needs a folder");
    // No --set means every built-in set, in table order.
    if (cmd.sets.empty())
        for (const pplset& set : pplsets)
            cmd.sets.push_back(&set);
    if (!cmd.formatgiven)
        cmd.formats = {palfile::format::gpl};
    return 0;
}

int list()
{
    for (const pplset& set : pplsets) {
        std::printf("%s\n", set.name);
        // count is a pointer in the set's entry, so the number of palettes is read through it.
        for (std::int32_t p = 0; p < *set.count; ++p)
            std::printf("  %6d  kind %u\n", set.palettes[p].index, set.palettes[p].kind);
    }
    return 0;
}

// Joins the names with single spaces; no names give an empty text.
std::string listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// Every problem and warning of the folder for each set, and for a set whose
// folder is good, which palettes come from files: their files and whether
// the alpha is theirs.  A set without a folder is said only when sets were
// named or no set has a folder.
int check(const command& cmd, bool setsnamed)
{
    bool clean = true;
    bool anyfolder = false;
    std::vector<std::string> warnings;
    std::set<std::string> said;  // a line of the folder itself is said once, not once per set
    for (const pplset* set : cmd.sets) {
        paloverride::found got = paloverride::read(cmd.dir, *set);
        for (const std::string& line : got.problems)
            if (said.insert(line).second)
                std::printf("%s\n", line.c_str());
        // A set that brings no warning counts as one whose folder was found.
        if (got.warnings.empty())
            anyfolder = true;
        // Held back until every set has been read, because whether they are worth printing depends
        // on anyfolder at the end.
        for (const std::string& line : got.warnings)
            warnings.push_back(line);
        clean = clean && got.problems.empty();
        // A set with problems gets no summary, nor does one that takes nothing from files.
        if (!got.problems.empty() || got.palettes.empty())
            continue;
        // The noun agrees with the set's count: "1 of 1 palette", "2 of 14 palettes".
        std::printf("%s: %zu of %d %s from files\n", set->name, got.palettes.size(), *set->count,
                    *set->count == 1 ? "palette" : "palettes");
        for (const paloverride::source& from : got.sources) {
            const std::string alpha = from.alphafiles.empty() ? "built in" : "from " + listed(from.alphafiles);
            std::printf("  %6d  colours from %s, alpha %s\n", from.index, listed(from.files).c_str(), alpha.c_str());
        }
    }
    // With a folder for one set only and no --set, the warnings about the others are dropped; if
    // --set named one of those, its warning is printed. Warnings leave the status at 0.
    if (clean && (setsnamed || !anyfolder))
        for (const std::string& line : warnings)
            std::printf("warning: %s\n", line.c_str());
    return clean ? 0 : 1;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty())
        return usageerror("a command is needed: list, export, check or sets");
    // Looked for before the command is checked, so "palconv export --help" works without a folder.
    // After "--" these words are ordinary operands.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", usage, help);
            return 0;
        }
        if (arg == "--version") {
            std::printf("palconv %s\n", PALCONV_VERSION);
            return 0;
        }
    }
    command cmd;
    cmd.name = args[0];
    if (cmd.name != "list" && cmd.name != "export" && cmd.name != "check" && cmd.name != "sets")
        return usageerror("unknown command '" + cmd.name + "'");
    // parse has already printed the reason when the status is not 0.
    if (int status = parse(args, cmd))
        return status;
    // parse fills in every set when none was named, so fewer than all means --set was used. Naming
    // each set once therefore counts the same as naming none.
    const bool setsnamed = cmd.sets.size() < static_cast<std::size_t>(pplsetcount);
    if (cmd.name == "list")
        return list();
    // The result of findsets is the exit status as it stands, while exportsets below returns true
    // for success and has to be turned into one.
    if (cmd.name == "sets")
        return findsets({cmd.paths, cmd.recursive});
    if (cmd.name == "check")
        return check(cmd, setsnamed);
    return exportsets({cmd.dir, cmd.sets, cmd.formats, cmd.force}) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: no file may take a standard descriptor.
    if (!plat::guardstdio())
        return 1;
    // A temporary file is removed whatever signal ends the program.
    tempregistry::install();
    // The argument list is built inside the try, so running out of memory there is reported as
    // well.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "palconv: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "palconv: %s\n", e.what());
        return 1;
    }
}
