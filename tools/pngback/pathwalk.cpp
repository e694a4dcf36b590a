#include "pathwalk.h"

#include <cstring>
#include <string>

#include "assetfile.h"
#include "boundedformat.h"
#include "console.h"
#include "dirwalker.h"
#include "pathkind.h"
#include "putback.h"

namespace {

struct walkcontext {
    const backoptions* options;
    plat::outputtree* tree;
    const std::string* root;  // the PATH the walk started from
    backcounts* counts;
    backscratch* scratch;
    unsigned long met = 0;  // asset files the walk handed on
    bool unlistable = false;
};

void count(backcounts& counts, fileresult result)
{
    switch (result) {
    case fileresult::written: ++counts.written; break;
    case fileresult::unchanged: ++counts.unchanged; break;
    case fileresult::failed: ++counts.failed; break;
    }
}

// The folders between the walk's start and dir, as the walk composed dir
// from its start: "" for the start itself.
std::string relativeto(const std::string& root, const char* dir)
{
    std::size_t length = root.size();
    if (std::strncmp(dir, root.c_str(), length) == 0 && dir[length] == '\\')
        return dir + length + 1;
    return "";
}

// The walk's driver: every file of a listed folder comes here, and those
// of the three kinds are put back.  The path is composed within the
// converters' bound, which they refuse to go beyond.
void assetdriver(const char* dir, const char* name, void* context)
{
    auto& walk = *static_cast<walkcontext*>(context);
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
    assetplace place{walk.tree, walk.tree ? relativeto(*walk.root, dir) : std::string()};
    count(*walk.counts, putback(path, name, kind, place, *walk.options, *walk.scratch));
}

// A folder the walk could not list whole: its files may not all have been
// seen, so the run cannot say that every file was put back.
void unlisted(const char* dir, void* context)
{
    auto& walk = *static_cast<walkcontext*>(context);
    problemline(dir, "cannot be listed (no access, or an error): its asset files are left as they are");
    ++walk.counts->failed;
    walk.unlistable = true;
}

void countasset(const char*, const char* name, void* context)
{
    assetkind kind;
    if (assetkindof(name, kind))
        ++*static_cast<unsigned long*>(context);
}

// The asset files in the subfolders of dir, taken as -r takes them.
unsigned long assetsbelow(const char* dir)
{
    unsigned long count = 0;
    dirwalker walker(countasset);
    walker.recurse = true;
    walker.walk(dir, "*", &count);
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

backcounts putbackpaths(const backoptions& options, plat::outputtree* tree)
{
    backcounts counts;
    backscratch scratch;
    for (const std::string& given : options.paths) {
        std::string path = trimmed(given);
        switch (plat::kindof(path.c_str())) {
        case plat::pathkind::missing:
            problemline(path.c_str(), "no such file or folder");
            ++counts.failed;
            break;
        case plat::pathkind::unreachable:
            problemline(path.c_str(), "cannot be reached (no access, or an error)");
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
            count(counts, putback(path, name, kind, assetplace{tree, ""}, options, scratch));
            break;
        }
        case plat::pathkind::directory: {
            walkcontext context{&options, tree, &path, &counts, &scratch};
            dirwalker walker(assetdriver);
            walker.recurse = options.recursive;
            walker.unlisted = unlisted;
            walker.walk(path.c_str(), "*", &context);
            if (context.met == 0 && !context.unlistable)
                saynothingfound(path, options.recursive);
            break;
        }
        }
    }
    return counts;
}
