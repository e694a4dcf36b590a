// pngback: puts edited PNGs back into the asset files the converters made
// them from, changing only the pixel bytes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "backoptions.h"
#include "outputtree.h"
#include "palette.h"
#include "paletteoverride.h"
#include "pathwalk.h"
#include "platform.h"
#include "settings.h"
#include "tempregistry.h"

#ifndef PNGBACK_VERSION
#define PNGBACK_VERSION "1.0"
#endif

namespace {

const char* const usage = "Usage: pngback [OPTIONS] PATH...\n"
                          "       pngback --help | --version\n";

const char* const help = "\n"
                         "Puts PNGs edited since fontconv, pictconv or packconv wrote them back into\n"
                         "the asset files they came from.  Only pixel bytes change: every header,\n"
                         "padding byte and trailing chunk stays as it was.\n"
                         "\n"
                         "A PATH is an asset file (*.bmp, *.pba, *.pft, in any letter case) or a\n"
                         "folder, whose asset files are taken as the converters take them (names\n"
                         "beginning with \".\" skipped).  Each bitmap's PNG has the name the converters\n"
                         "give it (Tree.BMP: Tree.png; icons.pba: icons.pba.000.png, ...); a bitmap\n"
                         "whose PNG is missing stays as it is.  A pixel keeps its index when its\n"
                         "colour is that index's colour, else takes the lowest index of exactly its\n"
                         "colour (red, green and blue alone for a PNG without alpha).\n"
                         "\n"
                         "Options:\n"
                         "  --set NAME           the palette set the PNGs were made with (default Shell,\n"
                         "                       letter case ignored); font files always use Shell\n"
                         "  --force-transparent  the PNGs were made with forceTransparent on\n"
                         "  --nearest            a colour outside the palette takes the nearest colour's\n"
                         "                       index; without --nearest or --dither such a colour\n"
                         "                       leaves its file unwritten\n"
                         "  --dither             the same, with the error diffused to the pixels around\n"
                         "  --accept-flattened   take pixels that a PNG without alpha shows opaque where\n"
                         "                       their bitmap is transparent as painted; without it\n"
                         "                       such a PNG (saved without alpha, or flattened) leaves\n"
                         "                       its file unwritten\n"
                         "  -n, --dry-run        say what would be written; write nothing\n"
                         "  -o, --output DIR     write each changed file under DIR at its path below the\n"
                         "                       PATH it was found under; the originals stay\n"
                         "  --backup             keep each replaced file as NAME~\n"
                         "  -r, --recursive      take a folder's whole subtree\n"
                         "  --help               print this help\n"
                         "  --version            print the version\n"
                         "\n"
                         "One line per asset file on standard output:\n"
                         "  art/Tree.BMP: 1 of 1 bitmaps changed, 312 pixels\n"
                         "  art/Tree.BMP: unchanged\n"
                         "  art/Tree.BMP: not written\n"
                         "(\", 3 pixels mapped to the nearest colour\" or \", 3 pixels dithered onto the\n"
                         "palette\" added where that happened; \"would change\" in a dry run), each\n"
                         "problem on standard error, and a last line with the counts:\n"
                         "  2 files written, 5 unchanged, 1 failed\n"
                         "(\"2 files would be written, ...\" in a dry run).\n"
                         "\n"
                         "The palette files of the folder named by NOLVARCONV_PALETTES are read as the\n"
                         "converters read them.\n"
                         "\n"
                         "Exit status: 0 every file written or unchanged, 1 a file could not be\n"
                         "written, 2 usage error or a bad palette folder.\n";

int usageerror(const std::string& what)
{
    std::fprintf(stderr, "pngback: %s\nTry 'pngback --help'.\n", what.c_str());
    return 2;
}

bool startswith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The value of an option given as "--opt value", "--opt=value" or, with a
// short form, "-o value".
bool optionvalue(const std::vector<std::string>& args, std::size_t& i, std::string& value)
{
    const std::string& arg = args[i];
    std::size_t equals = arg.find('=');
    if (startswith(arg, "--") && equals != std::string::npos) {
        value = arg.substr(equals + 1);
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// Parses the command line; 0 when it is good, else the status.
int parse(const std::vector<std::string>& args, backoptions& options)
{
    bool flags = true;
    bool nearest = false;
    bool dither = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (!flags || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
        } else if (arg == "--") {
            flags = false;
        } else if (arg == "--set" || startswith(arg, "--set=")) {
            if (!optionvalue(args, i, value))
                return usageerror("--set needs a set name");
            if (!pal::findpal(-1, value.c_str()).set)
                return usageerror("no palette set is named '" + value + "' (palconv list shows them)");
            options.setName = value;
        } else if (arg == "-o" || arg == "--output" || startswith(arg, "--output=")) {
            if (!optionvalue(args, i, value) || value.empty())
                return usageerror(arg + " needs a folder");
            // "mod/" is the folder "mod": the paths composed in it read well.
            while (value.size() > 1 && (value.back() == '/' || value.back() == '\\'))
                value.pop_back();
            options.output = value;
        } else if (arg == "--force-transparent") {
            forceTransparent = true;
        } else if (arg == "--accept-flattened") {
            options.flattenedok = true;
        } else if (arg == "--nearest") {
            nearest = true;
        } else if (arg == "--dither") {
            dither = true;
        } else if (arg == "-n" || arg == "--dry-run") {
            options.dryrun = true;
        } else if (arg == "--backup") {
            options.backup = true;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else {
            return usageerror("unknown option '" + arg + "'");
        }
    }
    if (nearest && dither)
        return usageerror("--nearest and --dither cannot be given together");
    options.mode = dither ? back::mapmode::dither : nearest ? back::mapmode::nearest : back::mapmode::exact;
    if (options.paths.empty())
        return usageerror("a PATH is needed");
    return 0;
}

int run(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s%s", usage, help);
            return 0;
        }
        if (arg == "--version") {
            std::printf("pngback %s\n", PNGBACK_VERSION);
            return 0;
        }
    }
    backoptions options;
    if (int status = parse(args, options))
        return status;
    // The user's palette files, read as the converters read them, before
    // anything is put back; none is put back when any of them is bad.  Font
    // files take Shell's palettes whatever the set.
    if (!paloverride::loadfromenvironment("pngback", options.setName.c_str()))
        return 2;
    if (!pal::samename(options.setName.c_str(), "Shell") && !paloverride::loadfromenvironment("pngback", "Shell"))
        return 2;

    plat::outputtree tree;
    if (!options.output.empty() && !options.dryrun && !tree.open(options.output)) {
        std::fprintf(stderr, "pngback: %s: the output folder cannot be made or opened\n",
                     plat::nativepath(options.output.c_str()).c_str());
        return 1;
    }
    plat::outputtree* destination = options.output.empty() || options.dryrun ? nullptr : &tree;
    backcounts counts = putbackpaths(options, destination);
    std::printf("%lu files %s, %lu unchanged, %lu failed\n", counts.written,
                options.dryrun ? "would be written" : "written", counts.unchanged, counts.failed);
    return counts.failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: no file may take a standard descriptor.
    if (!plat::guardstdio())
        return 1;
    // A temporary file is removed whatever signal ends the program.
    tempregistry::install();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pngback: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pngback: %s\n", e.what());
        return 1;
    }
}
