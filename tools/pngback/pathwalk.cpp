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
    plat::outputtree* changes;
    const std::string* root;  // the PATH the walk started from
    backcounts* counts;
    backscratch* scratch;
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
    char path[pathbuffersize];
    if (!boundedformat(path, driverbound, "%s\\%s", dir, name)) {
        problemline(path, "the path is too long for the converters, which wrote no PNG of it");
        ++walk.counts->failed;
        return;
    }
    assetplace place{walk.tree, walk.tree || walk.changes ? relativeto(*walk.root, dir) : std::string(), walk.changes};
    count(*walk.counts, putback(path, name, kind, place, *walk.options, *walk.scratch));
}

// A folder the walk could not list whole: its files may not all have been
// seen, so the run cannot say that every file was put back.
void unlisted(const char* dir, void* context)
{
    auto& walk = *static_cast<walkcontext*>(context);
    problemline(dir, "cannot be listed (no access, or an error): its asset files are left as they are");
    ++walk.counts->failed;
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
            count(counts, putback(path, name, kind, assetplace{tree, "", changes}, options, scratch));
            break;
        }
        case plat::pathkind::directory: {
            walkcontext context{&options, tree, changes, &path, &counts, &scratch};
            dirwalker walker(assetdriver);
            walker.recurse = options.recursive;
            walker.unlisted = unlisted;
            walker.walk(path.c_str(), "*", &context);
            break;
        }
        }
    }
    return counts;
}
