// Reading a palette folder, and the table of palettes the lookup takes from it.
#include "paletteoverride.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "filehold.h"
#include "palettefile.h"

namespace {

// Installed by main before the walk, read only afterwards: the palettes
// of each set that has any (a converter installs one set; pngback, whose
// fonts keep Shell's colours, may install two).
struct installed {
    const pplset* set;
    std::vector<palette> palettes;
};
std::vector<installed> replacements;

enum class entrykind { file, folder, other };

struct entry {
    std::string name;
    entrykind kind;
    bool operator<(const entry& other) const { return name < other.name; }
};

// The entries of the folder at dir, those beginning with "." left out, in
// name order so that problems come in the same order everywhere.  False
// when the folder cannot be listed to its end: a palette file missed would
// leave the built-in colours where the user asked for theirs.  A link is
// never taken for a folder; a link to a regular file is a file, as for the
// converters' inputs.
#ifdef _WIN32
bool entriesof(const std::string& dir, std::vector<entry>& entries)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    try {
        do {
            if (data.cFileName[0] == '.')
                continue;
            const DWORD a = data.dwFileAttributes;
            const entrykind kind = !(a & FILE_ATTRIBUTE_DIRECTORY)      ? entrykind::file
                                   : (a & FILE_ATTRIBUTE_REPARSE_POINT) ? entrykind::other
                                                                        : entrykind::folder;
            entries.push_back({data.cFileName, kind});
        } while (FindNextFileA(h, &data));
    } catch (...) {
        FindClose(h);
        throw;
    }
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    std::sort(entries.begin(), entries.end());
    return whole;
}
#else
entrykind kindof(int dir, const char* name)
{
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entrykind::other;
    if (S_ISDIR(st.st_mode))
        return entrykind::folder;
    if (S_ISLNK(st.st_mode) && fstatat(dir, name, &st, 0) != 0)
        return entrykind::other;
    return S_ISREG(st.st_mode) ? entrykind::file : entrykind::other;
}

bool entriesof(const std::string& dir, std::vector<entry>& entries)
{
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d)
        return false;
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(d.get());
        if (!e)
            break;
        if (e->d_name[0] != '.')
            entries.push_back({e->d_name, kindof(dirfd(d.get()), e->d_name)});
    }
    // readdir ends a listing that fails with an error, one that is whole without.
    const bool whole = errno == 0;
    std::sort(entries.begin(), entries.end());
    return whole;
}
#endif

// A palette index written in decimal, as in "-1" or "5150".
bool parseindex(const std::string& text, std::int32_t& index)
{
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() - start > 10)
        return false;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    value = start ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    index = static_cast<std::int32_t>(value);
    return true;
}

// The whole file at path, when it is a regular file within the size limit.
bool readfile(const std::string& path, std::string& bytes, std::string& why)
{
    filehold file = inputheld(path.c_str());
    if (!file) {
        why = "cannot be read (not a regular file, or no access)";
        return false;
    }
    bytes.resize(palfile::sizelimit + 1);
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        why = "cannot be read";
        return false;
    }
    if (got > palfile::sizelimit) {
        why = "larger than " + std::to_string(palfile::sizelimit) + " bytes";
        return false;
    }
    bytes.resize(got);
    return true;
}

struct setreader {
    const pplset& set;
    paloverride::found& out;
    std::vector<std::pair<std::int32_t, std::string>> seen;  // index, file name

    void add(const std::string& path, std::string what) { out.problems.push_back(path + ": " + std::move(what)); }

    // One entry of the set's folder.  Names that are not "<something>.<one
    // of the four extensions>" are not palette files and are passed over.
    void file(const std::string& dir, const entry& e)
    {
        std::size_t dot = e.name.rfind('.');
        palfile::format format;
        if (dot == std::string::npos || !palfile::formatof(std::string_view(e.name).substr(dot + 1), format))
            return;
        const std::string path = palfile::joined(dir, e.name);
        std::int32_t index = 0;
        if (!parseindex(e.name.substr(0, dot), index))
            return add(path, "not a palette index: the name must be <index>." + e.name.substr(dot + 1));
        const palette* builtin = pal::held(set, index);
        if (!builtin)
            return add(path, std::string("the set ") + set.name + " holds no palette " + std::to_string(index));
        for (const auto& [other, othername] : seen)
            if (other == index)
                return add(path, "a second file for palette " + std::to_string(index) + ", beside " + othername +
                                     " (one file, of one format, for each palette)");
        seen.emplace_back(index, e.name);
        if (e.kind != entrykind::file)
            return add(path, "not a regular file");
        std::string bytes;
        std::string why;
        if (!readfile(path, bytes, why))
            return add(path, why);
        palfile::colours colours;
        palfile::problem wrong;
        if (!palfile::read(format, bytes, colours, wrong)) {
            if (wrong.line > 0)
                return add(path + ":" + std::to_string(wrong.line), wrong.what);
            return add(path, wrong.what);
        }
        palette pal = *builtin;
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < (colours.hasalpha ? 4 : 3); ++k)
                pal.colors[c][k] = colours.rgba[c][k];
        out.palettes.push_back(pal);
    }
};

void readset(const std::string& dir, setreader& reader)
{
    std::vector<entry> entries;
    if (!entriesof(dir, entries))
        return reader.add(dir, "cannot be read");
    for (const entry& e : entries)
        reader.file(dir, e);
}

}  // namespace

paloverride::found paloverride::read(const std::string& folder, const pplset& set)
{
    found out;
    try {
        std::vector<entry> entries;
        if (!entriesof(folder, entries)) {
            out.problems.push_back(folder + ": cannot be read (not a folder, or no access)");
            return out;
        }
        std::vector<entry> matches;
        for (const entry& e : entries)
            if (pal::samename(e.name.c_str(), set.name))
                matches.push_back(e);
        if (matches.empty())
            return out;
        if (matches.size() > 1) {
            out.problems.push_back(folder + ": two folders for the set " + set.name + ": " + matches[0].name + " and " +
                                   matches[1].name);
            return out;
        }
        if (matches[0].kind != entrykind::folder) {
            out.problems.push_back(palfile::joined(folder, matches[0].name) + ": not a folder");
            return out;
        }
        setreader reader{set, out, {}};
        readset(palfile::joined(folder, matches[0].name), reader);
    } catch (const std::bad_alloc&) {
        out.problems.emplace_back(folder + ": out of memory");
    } catch (const std::exception&) {
        // A name the system cannot give as text, say.
        out.problems.emplace_back(folder + ": cannot be read");
    }
    return out;
}

void paloverride::install(const pplset& set, std::vector<palette> palettes)
{
    std::erase_if(replacements, [&set](const installed& entry) { return entry.set == &set; });
    if (!palettes.empty())
        replacements.push_back({&set, std::move(palettes)});
}

const palette& paloverride::substitute(const pplset& set, const palette& builtin)
{
    for (const installed& entry : replacements)
        if (entry.set == &set) {
            for (const palette& pal : entry.palettes)
                if (pal.index == builtin.index)
                    return pal;
            return builtin;
        }
    return builtin;
}

bool paloverride::loadfromenvironment(const char* tool, const char* setName)
{
    const char* folder = std::getenv(variable);
    if (!folder || !*folder)
        return true;
    const pplset* set = pal::findpal(-1, setName).set;
    if (!set)
        return true;  // no set to read; the lookup says so for every bitmap
    try {
        found got = read(folder, *set);
        if (got.problems.empty()) {
            install(*set, std::move(got.palettes));
            return true;
        }
        for (const std::string& line : got.problems)
            std::fprintf(stderr, "%s: %s\n", tool, line.c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory reading the palette folder %s\n", tool, folder);
    }
    std::fprintf(stderr, "%s: nothing converted: the palette files above must be mended, or %s unset\n", tool,
                 variable);
    return false;
}
