// palconv export: every palette of the chosen sets as files.
#include "palexport.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "outputfile.h"
#include "palpicture.h"

namespace {

namespace fs = std::filesystem;

bool failed(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "palconv: %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// Says that the work on path ran out of memory, composing nothing: the
// memory for it may be lacking.
bool outofmemory(const std::string& path)
{
    std::fprintf(stderr, "palconv: %s: out of memory\n", path.c_str());
    return false;
}

// The folder at path, made when missing.  A link standing there is refused
// unless follow is set (for the folder the user named).
bool makefolder(const std::string& path, bool follow)
{
    std::error_code error;
    fs::create_directories(path, error);
    const fs::file_status status = follow ? fs::status(path, error) : fs::symlink_status(path, error);
    if (error)
        return failed(path, "cannot be made: " + error.message());
    if (status.type() != fs::file_type::directory)
        return failed(path, "not a folder");
    return true;
}

// A name already taken is refused unless the user asked to replace; what
// stands there is never followed.  With force, outputfile decides: it
// replaces a regular file that may be written and refuses anything else.
bool mayname(const std::string& path, bool force)
{
    if (force)
        return true;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return true;
    if (error)
        return failed(path, "cannot be looked at: " + error.message());
    return failed(path, "already exists (--force replaces it)");
}

// Writes one file whole through outputfile, or nothing at all.
template <typename Fill>
bool writefile(const std::string& path, bool force, Fill fill)
{
    if (!mayname(path, force))
        return false;
    outputfile output;
    if (!force)
        output.newonly();  // a file that appears meanwhile is kept too
    if (!output.open(path.c_str()))
        return failed(path, "cannot be written");
    if (!fill(output.file()) || !output.commit())
        return failed(path, "cannot be written");
    return true;
}

bool exportset(const exportoptions& options, const pplset& set)
{
    const std::string folder = palfile::joined(options.dir, set.name);
    if (!makefolder(folder, false))
        return false;
    bool ok = true;
    int files = 0;
    for (std::int32_t p = 0; p < *set.count; ++p) {
        const palette& pal = set.palettes[p];
        for (palfile::format format : options.formats) {
            std::string path;
            bool done = false;
            try {
                path = palfile::joined(folder, std::to_string(pal.index) + "." + palfile::extension(format));
                const std::string bytes =
                    palfile::write(format, pal, std::string(set.name) + " " + std::to_string(pal.index));
                done = writefile(path, options.force, [&](std::FILE* file) {
                    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
                });
            } catch (const std::bad_alloc&) {
                outofmemory(path.empty() ? folder : path);
            }
            ok = ok && done;
            files += done ? 1 : 0;
        }
    }
    std::string picture;
    bool drawn = false;
    try {
        picture = palfile::joined(options.dir, std::string(set.name) + ".png");
        drawn = writefile(picture, options.force, [&](std::FILE* file) { return writepicture(file, set); });
    } catch (const std::bad_alloc&) {
        outofmemory(picture.empty() ? options.dir : picture);
    }
    std::printf("%s: %d palette files in %s%s%s\n", set.name, files, folder.c_str(), drawn ? ", picture " : "",
                drawn ? picture.c_str() : "");
    return ok && drawn;
}

}  // namespace

bool exportsets(const exportoptions& options)
{
    if (!makefolder(options.dir, true))
        return false;
    bool ok = true;
    for (const pplset* set : options.sets) {
        try {
            ok = exportset(options, *set) && ok;
        } catch (const std::bad_alloc&) {
            ok = outofmemory(options.dir);
        }
    }
    return ok;
}
