#include "commandline.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "terminalname.h"

namespace cli {

namespace {

// getopt_long's value for the option at index in the table: its letter,
// or a number above every character for one without.
int valueof(const std::vector<optionspec>& specs, std::size_t index)
{
    return specs[index].letter != 0 ? static_cast<unsigned char>(specs[index].letter) : 256 + static_cast<int>(index);
}

const optionspec* specof(const std::vector<optionspec>& specs, int value)
{
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (valueof(specs, i) == value)
            return &specs[i];
    return nullptr;
}

// The long options a word typed as "--<prefix>[=...]" may mean.
std::vector<const optionspec*> matches(const std::vector<optionspec>& specs, const std::string& word)
{
    const std::string typed = word.substr(2, word.find('=') - 2);
    std::vector<const optionspec*> found;
    for (const optionspec& spec : specs) {
        if (typed == spec.name)
            return {&spec};
        if (std::strncmp(spec.name, typed.c_str(), typed.size()) == 0)
            found.push_back(&spec);
    }
    return found;
}

// The line of a word that names no option, or more than one.
std::string unknownword(const std::vector<optionspec>& specs, const std::string& word)
{
    const std::string spelled = word.substr(0, word.find('='));
    const std::vector<const optionspec*> found = matches(specs, word);
    if (found.size() < 2)
        return "unknown option '" + spelled + "'";
    std::string names;
    for (const optionspec* spec : found)
        names += std::string(names.empty() ? "" : ", ") + "--" + spec->name;
    return "option '" + spelled + "' is ambiguous (" + names + ")";
}

// The option as spelled on a command line: "--output" or "-o".
std::string spelledas(const optionspec& spec, bool islong)
{
    std::string spelled = islong ? "--" : "-";
    if (islong)
        spelled += spec.name;
    else
        spelled += spec.letter;
    return spelled;
}

}  // namespace

bool splitargs(int argc, char** argv, const std::vector<optionspec>& specs, std::vector<givenoption>& given,
               std::vector<std::string>& operands, std::string& problem)
{
    std::vector<option> longs;
    std::string shorts = ":";  // a missing value is told apart from an unknown option
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const optionspec& spec = specs[i];
        const int has = !spec.value ? no_argument : spec.optional ? optional_argument : required_argument;
        longs.push_back({spec.name, has, nullptr, valueof(specs, i)});
        if (spec.letter != 0) {
            shorts += spec.letter;
            if (spec.value)
                shorts += spec.optional ? "::" : ":";
        }
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 1;
    while (true) {
        int longindex = -1;
        const int got = getopt_long(argc, argv, shorts.c_str(), longs.data(), &longindex);
        if (got == -1)
            break;
        if (got != '?' && got != ':') {
            const optionspec& spec = *specof(specs, got);
            const std::string spelled = spelledas(spec, longindex >= 0);
            given.push_back({&spec, optarg ? optarg : "", spelled, optarg != nullptr});
            continue;
        }
        // A bad option: the word it came from has been passed by now.
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const optionspec* spec = specof(specs, optopt);
        if (!spec) {
            if (optopt != 0) {
                problem = "unknown option '-";
                problem += static_cast<char>(optopt);
                problem += "'";
            } else {
                problem = unknownword(specs, word);
            }
            return false;
        }
        const std::string spelled = spelledas(*spec, word.compare(0, 2, "--") == 0);
        // A known option given a value it does not take: '?' from glibc, ':'
        // from the BSD getopt_long of mingw-w64 (which answers ':' for
        // every bad argument when the option string starts with ':').
        problem = got == ':' && spec->value ? spelled + " needs " + spec->value : spelled + " takes no value";
        return false;
    }
    for (int i = optind; i < argc; ++i)
        operands.emplace_back(argv[i]);
    return true;
}

void printversion(const char* program, const char* version)
{
    std::printf("%s (nolvarconv) %s\n"
                "Copyright (C) 2026 the nolvarconv authors.\n"
                "License: MIT <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                program, version);
}

void bufferstdout()
{
    // The C library sizes a buffer it allocates itself by the device, not
    // by the size asked for.
    static char buffer[std::size_t{1} << 16];
    if (!plat::isterminal(stdout))
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int closestdout(const char* program, int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flusherror = errno;
    const bool clean = flushed && !std::ferror(stdout);
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    const int error = flusherror != 0 ? flusherror : errno;
    if (clean && closed)
        return status;
    if (error != 0)
        std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(error));
    else
        std::fprintf(stderr, "%s: write error\n", program);
    return 1;
}

}  // namespace cli
