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

#include "commandline.h"
#include "palette.h"
#include "palettefile.h"
#include "paletteoverride.h"
#include "palexport.h"
#include "platform.h"
#include "setfinder.h"
#include "tempregistry.h"
#include "terminalname.h"

#ifndef PALCONV_VERSION
#define PALCONV_VERSION "1.0"
#endif

namespace {

const char* const usage = "Usage: palconv list\n"
                          "       palconv export DIR [--set NAME]... [--format LIST|all] [--force]\n"
                          "       palconv check DIR [--set NAME]...\n"
                          "       palconv sets [-r] PATH...\n"
                          "       palconv --help | --version\n";

const char* const help =
    "\n"
    "The palettes built into fontconv, pictconv and packconv, as files.\n"
    "\n"
    "Commands:\n"
    "  list          print every palette set with its palettes: index and kind\n"
    "                (a word no tool reads: kind 2 graded alpha, the others\n"
    "                alpha 0 or 255), -1 marked as the fallback\n"
    "  export DIR    write each palette as DIR/<set>/<index>.gpl (other formats\n"
    "                with --format; index -1 as minus1), and a picture of each\n"
    "                set as DIR/<set>.png\n"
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
    "  --version       print the version, copyright and licence\n"
    "A long option may be shortened to any prefix that names it alone (--form);\n"
    "its value follows it after \"=\" or as the next argument (--set NAME); \"--\"\n"
    "ends the options.\n"
    "\n"
    "The converters take the colours of a palette from\n"
    "<folder>/<set>/<index>.<ext> (index -1 as minus1 or -1) when the variable\n"
    "NOLVARCONV_PALETTES names that folder; several files for one palette must\n"
    "give the same colours.\n"
    "\n"
    "Exit status: 0 success, 1 a file failed or has problems or standard output\n"
    "failed, 2 usage error.\n";

struct command {
    std::string name;
    std::string dir;
    std::vector<std::string> paths;  // of sets
    bool recursive = false;
    std::vector<const pplset*> sets;
    std::vector<palfile::format> formats;
    bool force = false;
    bool formatgiven = false;
};

int usageerror(const std::string& what)
{
    std::fprintf(stderr, "palconv: %s\nTry 'palconv --help'.\n", what.c_str());
    return 2;
}

bool addformats(std::string_view list, std::vector<palfile::format>& formats)
{
    while (true) {
        std::size_t comma = list.find(',');
        palfile::format f;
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

// The options, with the commands that take each (a command's name
// between spaces).
const std::vector<cli::optionspec> optionspecs = {
    {0, "set", "a set name"},
    {0, "format", "a list of formats"},
    {0, "force", nullptr},
    {'r', "recursive", nullptr},
    {'h', "help", nullptr},
    {0, "version", nullptr},
};

bool takes(const std::string& command, const std::string& option)
{
    if (option == "set")
        return command == "export" || command == "check";
    if (option == "recursive")
        return command == "sets";
    return command == "export";
}

// Takes the options and operands into cmd, whose name is known; 0 when
// they are good, else the status.
int parse(const std::vector<cli::givenoption>& given, const std::vector<std::string>& operands, command& cmd)
{
    for (const cli::givenoption& option : given) {
        const std::string name = option.spec->name;
        const std::string& value = option.value;
        if (!takes(cmd.name, name))
            return usageerror("unknown option '" + option.spelled + "' for " + cmd.name);
        if (name == "set") {
            const pplset* set = pal::findpal(-1, value.c_str()).set;
            if (!set)
                return usageerror("no palette set is named '" + value + "' (palconv list shows them)");
            cmd.sets.push_back(set);
        } else if (name == "format") {
            if (value == "all")
                cmd.formats.assign(std::begin(palfile::formats), std::end(palfile::formats));
            else if (!addformats(value, cmd.formats))
                return usageerror("unknown format in '" + value + "' (" + palfile::extensionlist() + ", or all)");
            cmd.formatgiven = true;
        } else if (name == "force") {
            cmd.force = true;
        } else if (name == "recursive") {
            cmd.recursive = true;
        }
    }
    if (cmd.name == "sets") {
        if (operands.size() < 2)
            return usageerror("sets needs a file or folder");
        cmd.paths.assign(operands.begin() + 1, operands.end());
        return 0;
    }
    const std::size_t wanted = cmd.name == "list" ? 1 : 2;
    if (operands.size() < wanted)
        return usageerror(cmd.name + " needs a folder");
    if (operands.size() > wanted)
        return usageerror("unexpected argument '" + operands[wanted] + "'");
    if (wanted == 2)
        cmd.dir = operands[1];
    if (cmd.dir.empty() && wanted == 2)
        return usageerror(cmd.name + " needs a folder");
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
        for (std::int32_t p = 0; p < *set.count; ++p)
            std::printf("  %6d  kind %u (%s)%s\n", set.palettes[p].index, set.palettes[p].kind,
                        set.palettes[p].kind == 2 ? "graded alpha" : "alpha 0 or 255",
                        set.palettes[p].index == -1 ? ", the fallback" : "");
    }
    return 0;
}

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
                std::printf("%s\n", plat::shownname(line, stdout).c_str());
        if (got.warnings.empty())
            anyfolder = true;
        for (const std::string& line : got.warnings)
            warnings.push_back(line);
        clean = clean && got.problems.empty();
        if (!got.problems.empty() || got.palettes.empty())
            continue;
        // The noun agrees with the set's count: "1 of 1 palette", "2 of 14 palettes".
        std::printf("%s: %zu of %d %s from files\n", set->name, got.palettes.size(), *set->count,
                    *set->count == 1 ? "palette" : "palettes");
        for (const paloverride::source& from : got.sources) {
            const std::string alpha = from.alphafiles.empty() ? "built in" : "from " + listed(from.alphafiles);
            std::printf("  %6d  colours from %s, alpha %s\n", from.index,
                        plat::shownname(listed(from.files), stdout).c_str(), plat::shownname(alpha, stdout).c_str());
        }
    }
    if (clean && (setsnamed || !anyfolder))
        for (const std::string& line : warnings)
            std::printf("warning: %s\n", plat::shownname(line, stdout).c_str());
    return clean ? 0 : 1;
}

int run(int argc, char** argv)
{
    std::vector<cli::givenoption> given;
    std::vector<std::string> operands;
    std::string problem;
    const bool good = cli::splitargs(argc, argv, optionspecs, given, operands, problem);
    for (const cli::givenoption& option : given) {
        if (option.spec->name == std::string("help")) {
            std::printf("%s%s", usage, help);
            return 0;
        }
        if (option.spec->name == std::string("version")) {
            cli::printversion("palconv", PALCONV_VERSION);
            return 0;
        }
    }
    command cmd;
    cmd.name = operands.empty() ? "" : operands[0];
    const bool known = cmd.name == "list" || cmd.name == "export" || cmd.name == "check" || cmd.name == "sets";
    // An unknown option is named with the command it was given to.
    if (!good)
        return usageerror(problem + (known && problem.rfind("unknown option", 0) == 0 ? " for " + cmd.name : ""));
    if (operands.empty())
        return usageerror("a command is needed: list, export, check or sets");
    if (!known)
        return usageerror("unknown command '" + cmd.name + "'");
    if (int status = parse(given, operands, cmd))
        return status;
    const bool setsnamed = cmd.sets.size() < static_cast<std::size_t>(pplsetcount);
    if (cmd.name == "list")
        return list();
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
    cli::bufferstdout();
    try {
        return cli::closestdout("palconv", run(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "palconv: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "palconv: %s\n", e.what());
        return 1;
    }
}
