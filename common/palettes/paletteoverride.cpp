// Reading a palette folder, and handing its palettes to the lookup.
#include "paletteoverride.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "folderlist.h"
#include "palettefile.h"
#include "terminalname.h"

namespace {

using plat::entrykind;
using plat::folderentry;

// A palette index written in decimal, as in "5150", "minus1" (the name
// palconv writes) or "-1".
bool parseindex(const std::string& text, std::int32_t& index)
{
    // The length must exceed 5, so a bare "minus" is not taken as a prefix; it then fails at its
    // first letter in the digit loop.
    const bool minus = text.size() > 5 && pal::samename(text.substr(0, 5).c_str(), "minus");
    // The number of characters before the digits, 5, 1 or 0; anything but 0 also marks the index
    // as negative further down.
    const std::size_t start = minus ? 5 : !text.empty() && text[0] == '-' ? 1 : 0;
    // At least one digit and at most ten, as many as a 32-bit index needs, so the sum below cannot
    // overflow a long long.
    if (text.size() == start || text.size() - start > 10)
        return false;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    // The sign goes on before the range test, so "-2147483648" is accepted while "2147483648" is
    // refused.
    value = start ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    index = static_cast<std::int32_t>(value);
    return true;
}

// Names that may stand anywhere in the folder without being read.
bool allowed(const std::string& name) { return name[0] == '.' || pal::samename(name.c_str(), "README.txt"); }

// The set a name is the picture of ("<set>.png", as palconv export writes it).
bool ispicture(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // The lookup serves here to learn whether the set exists; the palette it finds is ignored.
    return dot != std::string::npos && pal::samename(name.c_str() + dot, ".png") &&
           pal::findpal(-1, name.substr(0, dot).c_str()).set;
}

// One palette file read: its name, the palette it gives, whether its alpha.
struct reading {
    std::string name;
    // Starts as a copy of the built-in palette, so it keeps the built-in alpha when the file
    // states none.
    palette pal;
    bool alpha;
};

// Alpha is compared as well. A file without alpha therefore agrees with one that has it only where
// the stated alpha equals the built-in one.
bool samecolours(const palette& a, const palette& b) { return std::memcmp(a.colors, b.colors, sizeof a.colors) == 0; }

// Gives 0 for equal palettes too, so it is meant for two already known to differ, as settle()
// passes it.
int firstdifference(const palette& a, const palette& b)
{
    for (int c = 0; c < 256; ++c)
        if (std::memcmp(a.colors[c], b.colors[c], 4) != 0)
            return c;
    return 0;
}

// Joins the names as in "a", "a and b" or "a, b and c".
std::string listed(const std::vector<const reading*>& files)
{
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i)
        out += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i]->name;
    return out;
}

// Reads one set's folder in two steps: file() takes the entries one by one and either stores a
// reading or reports a problem, then settle() turns the stored readings into palettes. The set,
// the folder and the result are held by reference and must outlive it.
struct setreader {
    const pplset& set;
    const plat::folderlist& folder;  // the set's folder, held
    paloverride::found& out;
    // The map is ordered by index, so settle() gives palettes and messages in rising index order
    // whatever order the folder lists its files in.
    std::map<std::int32_t, std::vector<reading>> read;  // the files that read, by palette

    // Records the problem without stopping the run, so one pass over the folder can report several
    // files. It returns nothing, which lets file() report and leave in one statement.
    void add(const std::string& path, const std::string& what) { out.problems.push_back(path + ": " + what); }

    // One entry of the set's folder.
    void file(const std::string& dir, const folderentry& e)
    {
        if (allowed(e.name))
            return;
        const std::string path = palfile::joined(dir, e.name);
        const std::size_t dot = e.name.rfind('.');
        palfile::format format;
        // The missing dot must be tested first: npos + 1 wraps to 0, and a file named just "png"
        // would otherwise pass as its own extension.
        if (dot == std::string::npos || !palfile::formatof(std::string_view(e.name).substr(dot + 1), format))
            return add(path, std::string("not a palette file: the name must be <index>.<ext>, <ext> one of ") +
                                 palfile::extensionlist());
        std::int32_t index = 0;
        // The text up to the last dot must be an index, so "5150.old.png" is refused for
        // "5150.old".
        if (!parseindex(e.name.substr(0, dot), index))
            return add(path, "not a palette index: the name must be <index>." + e.name.substr(dot + 1));
        // An exact match, without the fallback to -1 that findpal() has: a file can replace a
        // palette of the set but not add one.
        const palette* builtin = pal::held(set, index);
        if (!builtin)
            return add(path, std::string("the set ") + set.name + " holds no palette " + std::to_string(index));
        if (!e.why.empty())
            return add(path, "cannot be read: " + e.why);
        if (e.kind != entrykind::file)
            return add(path, "not a regular file");
        std::string bytes;
        std::string why;
        // The kind seen in the listing does not settle the matter, since the entry may have
        // changed since; the read reports its own verdict on kind and size.
        switch (folder.read(e.name, palfile::sizelimit, bytes, why)) {
        case plat::wholefile::read: break;
        case plat::wholefile::toolarge:
            return add(path, "larger than " + std::to_string(palfile::sizelimit) + " bytes");
        case plat::wholefile::notregular: return add(path, "not a regular file");
        case plat::wholefile::failed: return add(path, "cannot be read: " + why);
        }
        palfile::colours colours;
        palfile::problem wrong;
        if (!palfile::read(format, bytes, colours, wrong))
            return add(wrong.line > 0 ? path + ":" + std::to_string(wrong.line) : path, wrong.what);
        // Copying the built-in palette first carries over its index, by which substitute() later
        // finds the replacement, and its alpha for files that give three components.
        palette pal = *builtin;
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < (colours.hasalpha ? 4 : 3); ++k)
                pal.colors[c][k] = colours.rgba[c][k];
        // Different names can lead to one index ("-1.gpl", "minus1.png", "-01.hex"), so readings
        // are collected here and compared in settle().
        read[index].push_back({e.name, pal, colours.hasalpha});
    }

    // Each palette's files: one palette when they agree, else a line naming
    // them all and which differ from the most that agree.
    void settle(const std::string& dir)
    {
        for (const auto& [index, files] : read) {
            // Files with equal colours share a group. The pointers lead into the read map, which
            // must not change while they are in use.
            std::vector<std::vector<const reading*>> groups;
            for (const reading& r : files) {
                bool placed = false;
                // Comparing with a group's first member is enough, because its members are equal
                // byte for byte.
                for (auto& group : groups)
                    if (!placed && samecolours(group[0]->pal, r.pal)) {
                        group.push_back(&r);
                        placed = true;
                    }
                if (!placed)
                    groups.push_back({&r});
            }
            // One group means that the files agree, so the first one's palette stands for them
            // all, and the source lists their names. An index enters the map together with a
            // reading, so files[0] exists.
            if (groups.size() == 1) {
                paloverride::source from{index, {}, {}};
                for (const reading& r : files) {
                    from.files.push_back(r.name);
                    if (r.alpha)
                        from.alphafiles.push_back(r.name);
                }
                out.palettes.push_back(files[0].pal);
                out.sources.push_back(std::move(from));
                continue;
            }
            // The largest group becomes the reference. A tie keeps the earlier group: with two
            // files that disagree, the first one read is the reference and the second is said to
            // differ.
            std::size_t most = 0;
            for (std::size_t g = 1; g < groups.size(); ++g)
                if (groups[g].size() > groups[most].size())
                    most = g;
            std::vector<const reading*> all;
            std::vector<const reading*> others;
            for (const reading& r : files)
                all.push_back(&r);
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (g != most)
                    others.insert(others.end(), groups[g].begin(), groups[g].end());
            // With 7.gpl and 7.hex equal and 7.png not, read in that order, the line names all
            // three and says that 7.png differs from 7.gpl and 7.hex.
            add(dir, "the files of palette " + std::to_string(index) + " (" + listed(all) +
                         ") give different colours: " + listed(others) + (others.size() > 1 ? " differ" : " differs") +
                         " from " + listed(groups[most]) + ", first at colour " +
                         std::to_string(firstdifference(others[0]->pal, groups[most][0]->pal)) +
                         " (keep one file for the palette, or make them agree)");
        }
    }
};

void readset(const std::string& dir, setreader& reader)
{
    std::vector<folderentry> entries;
    std::string why;
    // A folder that cannot be listed gives this one problem, and no palette is settled.
    if (!reader.folder.list(entries, why))
        return reader.add(dir, "cannot be read: " + why);
    for (const folderentry& e : entries)
        reader.file(dir, e);
    // Must come after the last entry, since a disagreement shows only once the files of an index
    // have all been read.
    reader.settle(dir);
}

}  // namespace

// Gathers palettes, warnings and problems instead of stopping at the first fault. Palettes may be
// present beside problems, so a caller must look at problems before using them, as
// loadfromenvironment() does.
paloverride::found paloverride::read(const std::string& folder, const pplset& set)
{
    found out;
    try {
        std::vector<folderentry> entries;
        std::string why;
        plat::folderlist top;
        if (!top.open(folder, why) || !top.list(entries, why)) {
            out.problems.push_back(folder + ": cannot be read: " + why);
            return out;
        }
        // More than one entry can match, because samename() ignores case: where the file system
        // tells case apart, "Desert" and "desert" may stand side by side.
        std::vector<folderentry> matches;
        for (const folderentry& e : entries) {
            if (allowed(e.name))
                continue;
            // Entries that belong to another known set are passed over in silence, while a name
            // that fits no set is a problem even though this run does not need it: a misspelt
            // folder would otherwise go unnoticed.
            if (pal::samename(e.name.c_str(), set.name))
                matches.push_back(e);
            else if (e.kind == entrykind::directory && !pal::findpal(-1, e.name.c_str()).set)
                out.problems.push_back(palfile::joined(folder, e.name) + ": no palette set is named '" + e.name +
                                       "' (palconv list shows the sets)");
            else if (e.kind != entrykind::directory && !ispicture(e.name) && !pal::findpal(-1, e.name.c_str()).set)
                out.problems.push_back(palfile::joined(folder, e.name) +
                                       ": not a set folder: palette files go in <set>/<index>.<ext>");
        }
        if (matches.size() > 1) {
            out.problems.push_back(folder + ": two folders for the set " + set.name + ": " + matches[0].name + " and " +
                                   matches[1].name);
        } else if (matches.empty()) {
            // A warning and not a problem, so the load still succeeds, with no palettes to
            // install.
            out.warnings.push_back(folder + ": no folder for the set " + set.name + ": its built-in colours are used");
        } else if (!matches[0].why.empty()) {
            out.problems.push_back(palfile::joined(folder, matches[0].name) + ": cannot be read: " + matches[0].why);
        } else if (matches[0].link) {
            // A set folder is never reached through a link.
            out.problems.push_back(palfile::joined(folder, matches[0].name) + " is a link: not followed");
        } else if (matches[0].kind != entrykind::directory) {
            out.problems.push_back(palfile::joined(folder, matches[0].name) + ": not a folder");
        } else {
            // Opened through the folder held, never through a link: the set
            // folder swapped for one since it was looked at is refused.
            const std::string dir = palfile::joined(folder, matches[0].name);
            plat::folderlist setfolder;
            switch (setfolder.open(top, matches[0].name, why)) {
            case plat::folderopen::opened: {
                // The reader refers to setfolder and out, so its work must finish within this
                // case, while both are alive.
                setreader reader{set, setfolder, out, {}};
                readset(dir, reader);
                break;
            }
            case plat::folderopen::notfolder: out.problems.push_back(dir + ": not a folder"); break;
            case plat::folderopen::link: out.problems.push_back(dir + " is a link: not followed"); break;
            case plat::folderopen::failed: out.problems.push_back(dir + ": cannot be read: " + why); break;
            }
        }
    } catch (const std::bad_alloc&) {
        // This handler stands before the one for std::exception, its base class, which would
        // otherwise take the error. Should adding the line run out of memory too, that exception
        // leaves read() and is caught in loadfromenvironment().
        out.problems.emplace_back(folder + ": out of memory");
    } catch (const std::exception&) {
        // A name the system cannot give as text, say.
        out.problems.emplace_back(folder + ": cannot be read");
    }
    return out;
}

void paloverride::install(const pplset& set, std::vector<palette> palettes)
{
    // Replaces what was installed for the set before, and an empty list brings the built-in
    // colours back. Pointers that a lookup gave into the earlier palettes stop being valid, so
    // install before looking up.
    pal::replace(set, std::move(palettes));
}

bool paloverride::loadfromenvironment(const char* tool, const char* setName, const char* nothing)
{
    std::vector<std::string> warnings;
    // On failure the other overload has printed its warnings itself and left this list empty, so
    // the loop below prints none twice.
    const bool good = loadfromenvironment(tool, setName, warnings, nothing);
    for (const std::string& line : warnings)
        std::fprintf(stderr, "%s: warning: %s\n", tool, plat::shownname(line, stderr).c_str());
    return good;
}

bool paloverride::loadfromenvironment(const char* tool, const char* setName, std::vector<std::string>& warnings,
                                      const char* nothing)
{
    // Unset and empty mean the same: no folder is asked for, and the built-in colours stand.
    const char* folder = std::getenv(variable);
    if (!folder || !*folder)
        return true;
    const pplset* set = pal::findpal(-1, setName).set;
    if (!set)
        return true;  // no set to read; the lookup says so for every bitmap
    try {
        found got = read(folder, *set);
        // All or nothing: a single problem keeps even the palettes that read well from being
        // installed, so a run does not mix mended and unmended colours.
        if (got.problems.empty()) {
            install(*set, std::move(got.palettes));
            // Appended, so warnings the caller had already collected are kept.
            warnings.insert(warnings.end(), got.warnings.begin(), got.warnings.end());
            return true;
        }
        // The run stops here: every warning is said now, ahead of the problems.
        for (const std::string& line : got.warnings)
            std::fprintf(stderr, "%s: warning: %s\n", tool, plat::shownname(line, stderr).c_str());
        for (const std::string& line : got.problems)
            std::fprintf(stderr, "%s: %s\n", tool, plat::shownname(line, stderr).c_str());
    } catch (const std::bad_alloc&) {
        std::string keep;
        std::fprintf(stderr, "%s: out of memory reading the palette folder %s\n", tool,
                     plat::shownname(folder, stderr, keep));
    }
    // Reached after listed problems and after running out of memory alike; both end in false, with
    // nothing said to be installed.
    std::fprintf(stderr, "%s: %s: the palette files above must be mended, or %s unset\n", tool, nothing, variable);
    return false;
}
