#include "pathwalk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assetfile.h"
#include "backqueue.h"
#include "boundedformat.h"
#include "console.h"
#include "dirwalker.h"
#include "filenode.h"
#include "mirrorpath.h"
#include "pathkind.h"
#include "outsidehint.h"
#include "platform.h"
#include "putback.h"
#include "settings.h"
#include "systemerror.h"
#include "terminalname.h"

namespace {

// What the run has taken so far, over all its PATHs.
struct runstate {
    // The asset files put back (or refused): a file reached again, by
    // overlapping PATHs or another hard link, is taken once.
    std::set<plat::filenode> taken;
    // With an output folder: the place each file goes to below it, and the
    // file that goes there.
    std::map<std::string, std::string> landing;
};

// What the run keeps while files are finished, after their walk moved on.
struct runcontext {
    const backoptions* options;
    plat::outputtree* tree;
    backcounts* counts;
    runstate* state;
};

struct walkcontext {
    const backoptions* options;
    plat::outputtree* tree;
    plat::outputtree* changes;
    const std::string* root;      // the PATH the walk started from
    const std::string* mirrored;  // where it lands below the output folder
    backcounts* counts;
    backqueue* queue;
    runstate* state;
    unsigned long met = 0;  // asset files the walk handed on
    bool unlistable = false;
};

void count(backcounts& counts, fileresult result)
{
    switch (result) {
    case fileresult::written: ++counts.written; break;
    case fileresult::unchanged: ++counts.unchanged; break;
    case fileresult::failed: ++counts.failed; break;
    case fileresult::notasset: ++counts.notasset; break;
    }
}

// A place below the output folder as the file system compares names: in
// any letter case where backslashes are the separator (Windows), else as
// it is spelt.
std::string landingkey(const std::string& place)
{
    std::string key = place;
    if (plat::nativeseparator == '\\')
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// One asset file at path, named name, whose folder lands at folder below
// the output folder: put back unless it was taken already, or another file
// lands at its place.  walked: met in a folder, not named.
void takefile(const std::string& path, const char* name, assetkind kind, const std::string& folder, walkcontext& walk,
              bool walked)
{
    takenote note;
    note.known = plat::nodeof(path.c_str(), note.node, &note.links);
    if (note.known && !walk.state->taken.insert(note.node).second)
        return;
    if (!walk.options->output.empty()) {
        const std::string place = joinedpath(folder, name);
        const auto [first, fresh] = walk.state->landing.emplace(landingkey(place), path);
        if (!fresh) {
            const std::string what = "would go to " + shownpath(walk.options->output + "\\" + place) + " as " +
                                     shownpath(first->second) + " does: not put back";
            problemline(path.c_str(), what.c_str());
            fileline(path.c_str(), "not written");
            ++walk.counts->failed;
            return;
        }
    }
    // Read through a link only where that shows no one a file they could
    // not read: the link's owner may read what it leads to.
    if (plat::linkat(path.c_str()) == plat::linkstanding::foreign) {
        problemline(path.c_str(), "a link to a file of another owner: not followed");
        fileline(path.c_str(), "not written");
        ++walk.counts->failed;
        return;
    }
    walk.queue->put(path, name, kind, assetplace{walk.tree, folder, walk.changes}, walked, note);
}

// A file put back: counted, and a file replaced in place is a new file at
// the name, taken already too.  The old file, where this name was its only
// one, is gone: its inode number is free for the system to give to a file
// made later (the next replacement, or a file saved into the tree
// meanwhile), which must not pass for one taken already.
void filedone(const std::string& path, const takenote& note, fileresult result, void* context)
{
    runcontext& run = *static_cast<runcontext*>(context);
    if (result == fileresult::written && !run.tree && !run.options->dryrun) {
        if (note.known && note.links == 1)
            run.state->taken.erase(note.node);
        plat::filenode node;
        if (plat::nodeof(path.c_str(), node))
            run.state->taken.insert(node);
    }
    count(*run.counts, result);
}

// Every file of a listed folder comes here, and those of the three kinds
// are put back.  The path is composed within the converters' bound, which
// they refuse to go beyond.
void takewalked(const char* dir, const char* name, walkcontext& walk)
{
    assetkind kind;
    if (!assetkindof(name, kind))
        return;
    ++walk.met;
    char path[pathbuffersize];
    if (!boundedformat(path, driverbound, "%s\\%s", dir, name)) {
        problemline(path, "the path is too long for the converters, which wrote no PNG of it");
        ++walk.counts->failed;
        return;
    }
    takefile(path, name, kind, joinedpath(*walk.mirrored, relativeto(*walk.root, dir)), walk, true);
}

// A folder the walk could not list whole: its files may not all have been
// seen, so the run cannot say that every file was put back.
void unlisted(const char* dir, walkcontext& walk)
{
    problemline(dir, "cannot be listed (no access, or an error): its asset files are left as they are");
    ++walk.counts->failed;
    walk.unlistable = true;
}

// Whether name has the shape of the tools' temporary files,
// ".conv<process>-<n>.tmp".
bool istempname(const char* name)
{
    if (std::strncmp(name, ".conv", 5) != 0)
        return false;
    const char* c = name + 5;
    const char* start = c;
    while (*c >= '0' && *c <= '9')
        ++c;
    if (c == start || *c++ != '-')
        return false;
    start = c;
    while (*c >= '0' && *c <= '9')
        ++c;
    return c > start && std::strcmp(c, ".tmp") == 0;
}

// A temporary file that a run cut off by kill -9 or a power cut left
// behind is named, never removed: a run at work in the folder may still
// be writing it.
void lefttemp(const char* dir, const char* name)
{
    // This run's own come and go as it writes.
    static const std::string own = ".conv" + std::to_string(plat::processid()) + "-";
    if (!istempname(name) || std::strncmp(name, own.c_str(), own.size()) == 0)
        return;
    char path[pathbuffersize];
    if (boundedformat(path, driverbound, "%s\\%s", dir, name))
        problemline(path, "a temporary file of a run cut off (empty, partial or whole) or still at work here: "
                          "remove it once no run is at work here");
}

// The asset files in the subfolders of dir, taken as -r takes them.
unsigned long assetsbelow(const char* dir)
{
    unsigned long count = 0;
    dirwalker walker(dir, "*", true);
    assetkind kind;
    for (dirwalker::step step; (step = walker.next()) != dirwalker::step::end;)
        if (step == dirwalker::step::file && assetkindof(walker.name(), kind))
            ++count;
    return count;
}

// The line for a folder the walk found no asset file in, which would
// otherwise pass without a word: where they are, when -r would find some.
void saynothingfound(const std::string& path, bool recursive)
{
    if (recursive) {
        fileline(path.c_str(), "no asset files here or in its subfolders");
        return;
    }
    const unsigned long below = assetsbelow(path.c_str());
    if (below == 0) {
        fileline(path.c_str(), "no asset files here");
        return;
    }
    const std::string text = "no asset files here; " + std::to_string(below) + " in its subfolders (-r takes them)";
    fileline(path.c_str(), text.c_str());
}

// The PATH without the separators that end it (a folder named "art/" is
// walked as "art"), so that the paths composed below it read well.
std::string trimmed(const std::string& path)
{
    std::string text = path;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// The name of a file PATH: the text after its last separator.
const char* basename(const std::string& path)
{
    std::size_t slash = path.find_last_of("/\\");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

backcounts putbackpaths(const backoptions& options, plat::outputtree* tree, plat::outputtree* changes)
{
    backcounts counts;
    backscratch scratch;
    runstate state;
    runcontext run{&options, tree, &counts, &state};
    backqueue queue(options, scratch, filedone, &run);
    for (const std::string& given : options.paths) {
        std::string path = trimmed(given);
        const std::string mirrored = mirroredpath(path);
        walkcontext context{&options, tree, changes, &path, &mirrored, &counts, &queue, &state};
        const plat::pathkind pathkind = plat::kindof(path.c_str());
        const std::string why = pathkind == plat::pathkind::unreachable ? plat::lasterror() : "";
        switch (pathkind) {
        case plat::pathkind::missing:
            problemline(path.c_str(), "no such file or folder");
            ++counts.failed;
            break;
        case plat::pathkind::unreachable:
            problemline(path.c_str(), ("cannot be reached: " + why).c_str());
            ++counts.failed;
            break;
        case plat::pathkind::other:
            problemline(path.c_str(), "neither an asset file nor a folder");
            ++counts.failed;
            break;
        case plat::pathkind::file: {
            assetkind kind;
            const char* name = basename(path);
            if (!assetkindof(name, kind)) {
                problemline(path.c_str(), "not an asset file (*.bmp, *.pba or *.pft)");
                ++counts.failed;
                break;
            }
            // A file lands at its own path, its folders those given.
            const std::size_t slash = mirrored.rfind('\\');
            takefile(path, name, kind, slash == std::string::npos ? "" : mirrored.substr(0, slash), context, false);
            break;
        }
        case plat::pathkind::directory: {
            {
                dirwalker walker(path.c_str(), "*", options.recursive);
                walker.hiddenfiles = true;
                for (dirwalker::step step; (step = walker.next()) != dirwalker::step::end;) {
                    if (step == dirwalker::step::file)
                        takewalked(walker.dir(), walker.name(), context);
                    else if (step == dirwalker::step::hidden)
                        lefttemp(walker.dir(), walker.name());
                    else
                        unlisted(walker.dir(), context);
                }
            }
            if (context.met == 0 && !context.unlistable)
                saynothingfound(path, options.recursive);
            break;
        }
        }
    }
    queue.drain();
    if (counts.failed >= 2 && scratch.colourrefused == counts.failed)
        counts.everyrefusedmaps = runsetting(scratch.mapsunder, options.setName.c_str(), forceTransparent);
    return counts;
}
