// pngback: puts edited PNGs back into the asset files the converters made
// them from, changing only the pixel bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "backoptions.h"
#include "backupcontrol.h"
#include "commandline.h"
#include "console.h"
#include "landingmap.h"
#include "outputtree.h"
#include "palette.h"
#include "pathkind.h"
#include "pathwalk.h"
#include "platform.h"
#include "runpalettes.h"
#include "settings.h"
#include "systemerror.h"
#include "tempregistry.h"

#ifndef PNGBACK_VERSION
// Applies only when the build defines no version of its own; --version prints it.
#define PNGBACK_VERSION "1.0"
#endif

namespace {

// Printed only as the head of the --help text; a usage error points to --help instead of repeating
// it.
const char* const usage = "Usage: pngback [OPTIONS] PATH...\n"
                          "       pngback --help | --version\n";

// Begins with an empty line because it is printed straight after usage. It goes through a %s
// conversion, so a percent sign in it needs no doubling. The option names, defaults and exit
// statuses described here are settled in optionspecs, applyoptions and run, and a change there has
// to be repeated in this text.
const char* const help = "\n"
                         "Puts PNGs edited since fontconv, pictconv or packconv wrote them back into\n"
                         "the asset files they came from.  Only pixel bytes change: every header,\n"
                         "padding byte and trailing chunk stays as it was.\n"
                         "\n"
                         "A PATH is an asset file (*.bmp, *.pba, *.pft, in any letter case) or a\n"
                         "folder, whose asset files are taken as the converters take them (names\n"
                         "beginning with \".\" skipped).  Each bitmap's PNG has the name the converters\n"
                         "give it (Tree.BMP: Tree.png; icons.pba: icons.pba.000.png, ...); a bitmap\n"
                         "whose PNG is missing stays as it is, and its file's line says so (a file\n"
                         "at that name in other letter case is named, not taken).  A pixel keeps its\n"
                         "index when its colour is that index's colour, else takes the lowest index\n"
                         "of exactly its colour (red, green and blue alone for a PNG without alpha).\n"
                         "A pixel of alpha 0 keeps an index of alpha 0, whatever colour is stored\n"
                         "behind it (only an indexed PNG that keeps the transparent colours as the\n"
                         "converters wrote them can move it to another); an erased one takes the\n"
                         "lowest index of alpha 0.\n"
                         "\n"
                         "Options:\n"
                         "  --set=NAME           the palette set the PNGs were made with (default Shell,\n"
                         "                       letter case ignored); font files always use Shell\n"
                         "  --force-transparent  the PNGs were made with forceTransparent on\n"
                         "  --nearest            a colour outside the palette takes the nearest colour's\n"
                         "                       index; without --nearest or --dither such a colour\n"
                         "                       leaves its file unwritten.  Neither maps across\n"
                         "                       transparency: an erased pixel where no colour is\n"
                         "                       transparent leaves its file unwritten\n"
                         "  --dither             the same, with the error diffused to the pixels around;\n"
                         "                       --nearest and --dither exclude each other\n"
                         "  --accept-flattened   take pixels that a PNG without alpha shows opaque where\n"
                         "                       their bitmap is transparent as painted; without it\n"
                         "                       such a PNG (saved without alpha, or flattened) leaves\n"
                         "                       its file unwritten\n"
                         "  -n, --dry-run        say what would be written; write nothing\n"
                         "  -o, --output=DIR     write each changed file under DIR at its path as given\n"
                         "                       (-o mod art: mod/art/Tree.bmp); the originals stay\n"
                         "  --backup[=CONTROL]   keep each replaced file: CONTROL simple keeps it as\n"
                         "                       NAME~, numbered as NAME.~1~, NAME.~2~, ..., existing\n"
                         "                       (the default, or VERSION_CONTROL) numbered where\n"
                         "                       numbered backups exist, else simple; none keeps nothing\n"
                         "  --changes=DIR        for each bitmap that changes (in a dry run too), draw\n"
                         "                       a PNG of it under DIR, at its PNG's name and its file's\n"
                         "                       place as -o places files: pixels that keep their index\n"
                         "                       faded (a third of their alpha), changed ones opaque in\n"
                         "                       their new colour, erased ones in a checkerboard of\n"
                         "                       light grey and white, those --nearest or --dither\n"
                         "                       mapped in magenta; a file is not written without its\n"
                         "                       pictures\n"
                         "  --from=DIR           read each bitmap's PNG from the working folder DIR, at\n"
                         "                       its file's place as -o places files (the converters\n"
                         "                       write there with NOLVARCONV_OUTPUT=DIR), instead of\n"
                         "                       beside the file: pngback --from work -o mod art\n"
                         "  -r, --recursive      take a folder's whole subtree\n"
                         "  -h, --help           print this help\n"
                         "  --version            print the version, copyright and licence\n"
                         "A long option may be shortened to any prefix that names it alone (--dry);\n"
                         "its value follows it after \"=\" or as the next argument (--set NAME); short\n"
                         "options bundle (-rn, -rno DIR, -oDIR); \"--\" ends the options.  The folders\n"
                         "of -o and --changes are made only once something is written there.\n"
                         "\n"
                         "One line per asset file on standard output:\n"
                         "  art/Tree.BMP: 1 of 1 bitmap changed, 312 pixels\n"
                         "  art/Tree.BMP: unchanged\n"
                         "  art/Tree.BMP: not written\n"
                         "  art/sunset.bmp: no PNG (sunset.png), left as it is\n"
                         "(\", 3 pixels mapped to the nearest colour\" or \", 3 pixels dithered onto the\n"
                         "palette\" added where that happened, with \" (2 onto the index they had)\" where\n"
                         "some kept their index; \"; 3 of 12 bitmaps have no PNG (icons.pba.004.png,\n"
                         "...)\" for an array or a font missing some; \", written to mod/art/Tree.BMP\"\n"
                         "with -o; \"would change\" in a dry run; \"; palette 1976 is not in Shell: drawn\n"
                         "with its fallback palette -1, which shows nothing (...)\" for a bitmap whose\n"
                         "palette the set lacks), a line for a folder without asset files,\n"
                         "\"art/photo.bmp: not an asset file, passed over\" for a file met in a folder\n"
                         "that does not begin as its kind begins (a Windows bitmap, a text file; named,\n"
                         "it is refused), each problem on standard error (a line naming the setting\n"
                         "that maps every refused file, where there is one), and a last line with the\n"
                         "counts (\", 1 not an asset file\" where there were some):\n"
                         "  2 files written, 5 unchanged, 1 failed\n"
                         "(\"2 files would be written, ...\" in a dry run).\n"
                         "\n"
                         "The palette files of the folder named by NOLVARCONV_PALETTES are read as the\n"
                         "converters read them; with another set than Shell, a warning about Shell's\n"
                         "(which font files use) comes only once a font file is met.\n"
                         "\n"
                         "NOLVARCONV_JOBS sets how many PNGs are decoded and mapped at once (by default\n"
                         "the processors it may run on); the files and the lines are the same for any\n"
                         "number.\n"
                         "\n"
                         "On a terminal, a name holding control characters is shown quoted as ls\n"
                         "quotes it; to a pipe or a file it keeps its bytes.\n"
                         "\n"
                         "Exit status: 0 every file written or unchanged (missing PNGs included), 1 a\n"
                         "file could not be written or standard output failed, 2 usage error or a bad\n"
                         "palette folder.\n";

// Returns the usage status so that a caller can report and leave in one statement. The message
// goes to standard error, which keeps standard output free for the file lines.
int usageerror(const std::string& what)
{
    std::fprintf(stderr, "pngback: %s\nTry 'pngback --help'.\n", what.c_str());
    return 2;
}

// The options: a short letter or none, the long name, and what the value
// is called where one is needed.
const std::vector<cli::optionspec> optionspecs = {
    {0, "set", "a set name"},
    {0, "force-transparent", nullptr},
    {0, "nearest", nullptr},
    {0, "dither", nullptr},
    {0, "accept-flattened", nullptr},
    {'n', "dry-run", nullptr},
    {'o', "output", "a folder"},
    {0, "changes", "a folder"},
    {0, "from", "a folder"},
    {0, "backup", "a backup type", true},
    {'r', "recursive", nullptr},
    {'h', "help", nullptr},
    {0, "version", nullptr},
};

// Takes the options into options; 0 when they are good, else the status.
int applyoptions(const std::vector<cli::givenoption>& given, backoptions& options)
{
    // The two flags are only gathered in the loop and weighed after it, so the clash is found in
    // whichever order they were given.
    bool nearest = false;
    bool dither = false;
    for (const cli::givenoption& option : given) {
        // The long name from the option table, not the spelling typed, so "-n", "--dry-run" and a
        // shortened "--dry" all reach the same branch. A name added to the table needs a branch
        // here to have an effect.
        const std::string name = option.spec->name;
        std::string value = option.value;
        if (name == "set") {
            // A null set in the result means that the name is unknown. Testing it here reports a
            // misspelt name as a usage error, before run loads palettes for that set.
            if (!pal::findpal(-1, value.c_str()).set)
                return usageerror("no palette set is named '" + value + "' (palconv list shows them)");
            options.setName = value;
        } else if (name == "output" || name == "changes" || name == "from") {
            // An empty string in options means that the option was not given, and run relies on
            // that. Letting an empty value through would make -o "" look like no -o at all, and
            // the originals would be replaced in place.
            if (value.empty())
                return usageerror(option.spelled + " needs a folder");
            // "mod/" is the folder "mod": the paths composed in it read well.
            while (value.size() > 1 && (value.back() == '/' || value.back() == '\\'))
                value.pop_back();
            (name == "output" ? options.output : name == "changes" ? options.changes : options.from) = value;
        } else if (name == "force-transparent") {
            // This one is a global rather than a field of options, and it is set before run calls
            // loadrunpalettes.
            forceTransparent = true;
        } else if (name == "accept-flattened") {
            options.flattenedok = true;
        } else if (name == "nearest") {
            // Only noted here; options.mode is chosen once both flags are known.
            nearest = true;
        } else if (name == "dither") {
            dither = true;
        } else if (name == "dry-run") {
            options.dryrun = true;
        } else if (name == "backup") {
            // As cp takes it: a value only after "=", else VERSION_CONTROL's,
            // else existing.
            const char* control = std::getenv("VERSION_CONTROL");
            // Example: with VERSION_CONTROL=none, a bare --backup gives "none" while
            // --backup=simple still gives "simple". A variable that is unset or empty gives
            // "existing". The variable is looked at only when --backup is given, so by itself it
            // does not turn backups on.
            value = option.hasvalue ? value : control && *control ? control : "existing";
            // The message says where the bad word came from, because the user may have typed only
            // --backup and not know that the variable is set.
            if (!backupcontrol(value, options.backup))
                return usageerror("invalid backup type '" + value + "'" +
                                  (option.hasvalue ? "" : " in VERSION_CONTROL") +
                                  " (none, simple, numbered or existing)");
        } else if (name == "recursive") {
            // help and version have no branch here: parse answers them and returns before this
            // function is called.
            options.recursive = true;
        }
    }
    if (nearest && dither)
        return usageerror("--nearest and --dither cannot be given together");
    // At most one flag is set by now, so the order of the two tests does not matter. With neither,
    // the mode is exact, and a colour outside the palette is a problem instead of being
    // approximated.
    options.mode = dither ? back::mapmode::dither : nearest ? back::mapmode::nearest : back::mapmode::exact;
    // Tested after the loop, so a bad option value is reported ahead of a missing PATH. splitargs
    // has already filled options.paths.
    if (options.paths.empty())
        return usageerror("a PATH is needed");
    // This folder is read from, so it must exist now. The folders of --output and --changes may
    // still be missing at this point and are judged later in run.
    if (!options.from.empty() && plat::kindof(options.from.c_str()) != plat::pathkind::directory)
        return usageerror("--from needs a folder: '" + options.from + "' is none (or cannot be reached)");
    return 0;
}

// Parses the command line; 0 when it is good, else the status.  --help
// and --version answer at once when they come before any bad option.
int parse(int argc, char** argv, backoptions& options, bool& answered)
{
    std::vector<cli::givenoption> given;
    std::string problem;
    // The result is kept aside until the options taken so far have been searched for help and
    // version. Returning from that search also skips applyoptions, which would refuse a bare
    // "pngback --help" for want of a PATH.
    const bool good = cli::splitargs(argc, argv, optionspecs, given, options.paths, problem);
    for (const cli::givenoption& option : given) {
        const std::string name = option.spec->name;
        if (name == "help" || name == "version") {
            if (name == "help")
                std::printf("%s%s", usage, help);
            else
                cli::printversion("pngback", PNGBACK_VERSION);
            // A status of 0 by itself tells run to carry on; this flag is what makes it stop after
            // an answer.
            answered = true;
            return 0;
        }
    }
    if (!good)
        return usageerror(problem);
    return applyoptions(given, options);
}

// Does the whole job in stages: command line, palettes, folders written into, the files
// themselves, then the counts. Every stage before the files returns on failure, so no file is put
// back unless all the checks have passed. The status is 2 for a usage error or bad palettes, 1 for
// an unusable folder or a failed file, else 0.
int run(int argc, char** argv)
{
    backoptions options;
    bool answered = false;
    // Leaves on an error with its status, and after --help or --version with 0.
    if (int status = parse(argc, argv, options, answered); status != 0 || answered)
        return status;
    // The user's palette files, read as the converters read them, before
    // anything is put back; none is put back when any of them is bad.
    if (!loadrunpalettes(options.setName))
        return 2;

    // A folder written into must stand apart from the PATHs, judged once
    // before anything is written and held from then on; one that cannot be
    // told apart is not written into either.
    landingmap landings;
    // Learning walks the whole subtree of each folder PATH, so it is left out when files are only
    // replaced in place. In that case the loop below skips both folders and judge is not called.
    if (!options.output.empty() || !options.changes.empty())
        landings.learn(options);
    // The two folders get a tree each, because both options may be given together and each tree is
    // opened on one folder.
    plat::outputtree tree;
    plat::outputtree changes;
    // The rows hold references to the strings in options and to the trees above, so they are valid
    // only while those live. The last two fields are wordings: what names the folder in judge's
    // lines, unopened in the lines printed here.
    const struct {
        const std::string& dir;
        plat::outputtree& tree;
        const char* what;
        const char* unopened;
    } written[] = {{options.output, tree, "the output folder", "the output folder"},
                   {options.changes, changes, "the folder of --changes", "the output folder of --changes"}};
    // Both folders are judged before putbackpaths starts, so a bad --changes folder stops the run
    // before anything is written under --output.
    for (const auto& folder : written) {
        std::string why;
        // Empty means that the option was not given.
        if (folder.dir.empty())
            continue;
        switch (landings.judge(folder.tree, folder.dir, folder.what, why)) {
        case apartness::apart:
            break;
        case apartness::inside:
            // A clash with a PATH is a mistake in the command line, so it gets status 2 and the
            // hint to --help. The cases below come from the state of the file system and give 1.
            return usageerror(why);
        case apartness::unknown:
            std::fprintf(stderr, "pngback: %s\n", why.c_str());
            return 1;
        case apartness::unopened: {
            // Copied before anything else is done, since composing the path and printing can
            // replace the system's last error. judge leaves why empty for this outcome, so the
            // reason has to come from here.
            const std::string reason = plat::lasterror();
            std::fprintf(stderr, "pngback: %s: %s cannot be made or opened: %s\n", shownpath(folder.dir).c_str(),
                         folder.unopened, reason.c_str());
            return 1;
        }
        }
        // The folder is made only once something is written there; its
        // parent must be there already.  A dry run writes no output folder.
        if ((&folder.tree == &changes || !options.dryrun) && !folder.tree.makeable()) {
            // makeable answers only yes or no, so the reason is supplied here: the parent folder
            // does not exist. Example: "-o mod/art" without a folder "mod" ends here, before any
            // file is read. In a dry run this can be reached only for --changes.
            std::fprintf(stderr, "pngback: %s: %s cannot be made or opened: %s\n", shownpath(folder.dir).c_str(),
                         folder.unopened, std::strerror(ENOENT));
            return 1;
        }
    }
    // Null stands for two cases: no -o, where files are replaced in place, and a dry run, where
    // nothing is written. options goes along to putbackpaths and its dryrun tells the two apart.
    // The tree for --changes below does not depend on dryrun.
    plat::outputtree* destination = options.output.empty() || options.dryrun ? nullptr : &tree;
    // The pictures of what changes are drawn in a dry run too.
    backcounts counts = putbackpaths(options, destination, options.changes.empty() ? nullptr : &changes);
    // Filled only when one choice of settings maps every refused file. It goes to standard error,
    // so the counts stay the last line on standard output.
    if (!counts.everyrefusedmaps.empty())
        std::fprintf(stderr, "pngback: every refused file maps under %s: give the settings the PNGs were made with\n",
                     counts.everyrefusedmaps.c_str());
    // Files that are no asset files are counted only where there were some.
    const std::string notasset =
        counts.notasset == 0 ? "" : ", " + counted(counts.notasset, "not an asset file", "not asset files");
    // The middle part brings its own leading comma and space, so it vanishes cleanly when it is
    // empty: "2 files written, 5 unchanged, 1 failed", or with one such file "2 files written, 5
    // unchanged, 1 not an asset file, 1 failed". The %lu conversions need the three counters to be
    // unsigned long; a change of their type must change the format too.
    std::printf("%lu %s %s, %lu unchanged%s, %lu failed\n", counts.written, counts.written == 1 ? "file" : "files",
                options.dryrun ? "would be written" : "written", counts.unchanged, notasset.c_str(), counts.failed);
    // Only failed files raise the status; files passed over as no asset files leave it at 0.
    return counts.failed > 0 ? 1 : 0;
}

}  // namespace

// Prepares the process, runs the job and turns its result, or an exception, into the exit status.
// The preparations come before run because run opens palettes, folders and files and may print.
// Exceptions that the stages of run let through end here with one line and status 1.
int main(int argc, char** argv)
{
    // Before anything is opened: no file may take a standard descriptor.
    if (!plat::guardstdio())
        return 1;
    // File after file is read into buffers of much the same sizes.
    plat::keepfreedmemory();
    // A temporary file is removed whatever signal ends the program.
    tempregistry::install();
    // Done ahead of run, which may print as early as the parsing of --help.
    cli::bufferstdout();
    try {
        // run is an argument, so it has finished before closestdout begins and all its lines have
        // been printed. The status passes through closestdout, which lets a failure of standard
        // output show in the exit status even when every file went well.
        return cli::closestdout("pngback", run(argc, argv));
    } catch (const std::bad_alloc&) {
        // This handler must stand first, because bad_alloc is itself derived from exception. Its
        // message is a fixed text, so no string has to be built when memory has just run out.
        std::fprintf(stderr, "pngback: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        // By the time this prints, unwinding has already destroyed the trees and the other objects
        // of run.
        std::fprintf(stderr, "pngback: %s\n", e.what());
        return 1;
    }
}
