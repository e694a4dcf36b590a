// palconv export: every palette of the chosen sets as files.
#include "palexport.h"

#include <cstdio>
#include <new>

#include "dirscope.h"
#include "heldfolder.h"
#include "outputfile.h"
#include "palpicture.h"
#include "systemerror.h"
#include "terminalname.h"

namespace {

bool failed(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "palconv: %s: %s\n", plat::shownname(path, stderr).c_str(), why.c_str());
    return false;
}

// Says that the work on path ran out of memory, composing nothing: the
// memory for it may be lacking.
bool outofmemory(const std::string& path)
{
    std::string keep;
    std::fprintf(stderr, "palconv: %s: out of memory\n", plat::shownname(path.c_str(), stderr, keep));
    return false;
}

// One folder being written: held open, and the text the paths of its files
// are composed from for outputfile ("<text>\<name>"), which a dirscope
// resolves to the held folder.
struct target {
    plat::heldfolder folder;
    std::string shown;  // the folder's path as the user reads it

    // Writes the file name in the folder whole through outputfile, or
    // nothing at all.  A name already taken is refused unless the user
    // asked to replace; what stands there is never followed.  With force,
    // outputfile decides: it replaces a regular file that may be written and
    // refuses anything else.
    bool write(const std::string& name, const std::string& bytes, bool force) const
    {
        const std::string path = palfile::joined(shown, name);
        if (!force) {
            std::string why;
            const int taken = folder.taken(name, why);
            if (taken < 0)
                return failed(path, "cannot be looked at: " + why);
            if (taken > 0)
                return failed(path, "already exists (--force replaces it)");
        }
        const plat::dirscope scope(folder.descriptor(), folder.removalmemory(), shown.c_str());
        const std::string composed = shown + "\\" + name;
        outputfile output;
        if (!force)
            output.newonly();  // a file that appears meanwhile is kept too
        if (!output.open(composed.c_str()))
            return failed(path, "cannot be written: " + plat::lasterror());
        if (std::fwrite(bytes.data(), 1, bytes.size(), output.file()) != bytes.size() || !output.commit())
            return failed(path, "cannot be written");
        return true;
    }
};

bool exportset(const exportoptions& options, target& top, const pplset& set)
{
    target inner;
    inner.shown = palfile::joined(options.dir, set.name);
    std::string why;
    if (!inner.folder.hold(top.folder, set.name, inner.shown, why))
        return failed(inner.shown, why);
    bool ok = true;
    int files = 0;
    for (std::int32_t p = 0; p < *set.count; ++p) {
        const palette& pal = set.palettes[p];
        for (palfile::format format : options.formats) {
            std::string path;
            bool done = false;
            try {
                const std::string name = palfile::indexname(pal.index) + "." + palfile::extension(format);
                path = palfile::joined(inner.shown, name);
                const std::string bytes =
                    palfile::write(format, pal, std::string(set.name) + " " + std::to_string(pal.index));
                done = inner.write(name, bytes, options.force);
            } catch (const std::bad_alloc&) {
                outofmemory(path.empty() ? inner.shown : path);
            }
            ok = ok && done;
            files += done ? 1 : 0;
        }
    }
    const std::string name = std::string(set.name) + ".png";
    const std::string drawing = palfile::joined(options.dir, name);
    bool drawn = false;
    try {
        drawn = top.write(name, picture(set), options.force);
    } catch (const std::bad_alloc&) {
        outofmemory(drawing);
    }
    std::printf("%s: %d palette %s in %s%s%s\n", set.name, files, files == 1 ? "file" : "files",
                plat::shownname(inner.shown, stdout).c_str(), drawn ? ", picture " : "",
                drawn ? plat::shownname(drawing, stdout).c_str() : "");
    return ok && drawn;
}

}  // namespace

bool exportsets(const exportoptions& options)
{
    target top;
    top.shown = options.dir;
    std::string why;
    if (!top.folder.hold(options.dir, why))
        return failed(options.dir, why);
    bool ok = true;
    for (const pplset* set : options.sets) {
        try {
            ok = exportset(options, top, *set) && ok;
        } catch (const std::bad_alloc&) {
            ok = outofmemory(options.dir);
        }
    }
    return ok;
}
