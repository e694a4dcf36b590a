/*
 * Reads bitmap, array and font files and ranks the palette sets by how many bitmaps would miss the
 * palette they name. findsets turns the given paths into files, directly or through a dirwalker
 * whose callbacks get the shared tally as their context. takefile counts a file's palettes apart
 * and adds them to the tally once the read has succeeded. After the last path, report prints the
 * totals and the ranking, in which fonts play no part. A failure is printed as it occurs and sets
 * a flag that becomes the exit status, while the remaining paths are still taken.
 */
#include "setfinder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "allocgate.h"
#include "bitmap.h"
#include "bitmaparray.h"
#include "dirwalker.h"
#include "filehold.h"
#include "fontfile.h"
#include "palette.h"
#include "paletteoverride.h"
#include "pathkind.h"
#include "platform.h"
#include "wildmatch.h"

namespace {

enum class assetkind { none, bitmap, array, font };

// Goes by the name alone; whether the contents fit is found out in takefile, when the reader
// accepts or refuses the file.
assetkind kindof(const char* name)
{
    if (wildmatch("*.bmp", name))
        return assetkind::bitmap;
    if (wildmatch("*.pba", name))
        return assetkind::array;
    if (wildmatch("*.pft", name))
        return assetkind::font;
    return assetkind::none;
}

// The palettes named, each with the number of bitmaps that name it.
using namecounts = std::map<std::int32_t, unsigned long>;

struct tally {
    namecounts bitmaps;  // of bitmap and array files: these follow the set
    namecounts fonts;    // of font files: always Shell
    // Bitmap and array files read whole; font files are counted apart, because report takes a zero
    // here to mean that the choice of set is open.
    unsigned long files = 0;
    unsigned long fontfiles = 0;
    unsigned long refused = 0;  // met while walking, not asset files after all
    // Once set it is never cleared, so one failure among many files is enough for exit status 1.
    bool failed = false;
};

// A path as the system writes it: either separator as its own.
std::string shown(const std::string& path)
{
    std::string text = path;
    for (char& c : text)
        if (c == '\\' || c == '/')
            c = plat::nativeseparator;
    return text;
}

// Only prints: the caller must also set the tally's failed flag, or the exit status stays 0.
void problem(const std::string& path, const char* what)
{
    // Sends out what standard output still buffers, so that the two streams keep their order when
    // they share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "palconv: %s: %s\n", shown(path).c_str(), what);
}

// An index not met before starts from zero: entries naming 3, 3 and 5 add {3: 2, 5: 1}. It serves
// array files and the bitmaps of a font alike.
void count(const bitmaparray& array, namecounts& into)
{
    for (std::uint32_t i = 0; i < array.count; ++i)
        ++into[array.entries[i]->paletteIndex];
}

// Reads one asset file by the converters' readers and counts the palettes
// its bitmaps name.  named: the path was given on the command line, so a
// file the readers refuse is an error; met in a walk it is passed over.
void takefile(const std::string& path, assetkind kind, bool named, tally& into)
{
    filehold file = inputheld(path.c_str());
    if (!file) {
        problem(path, "cannot be read");
        into.failed = true;
        return;
    }
    // The readers say no both to a file they refuse and to one whose
    // records find no memory: the count of failed allocations tells the
    // two apart.
    const unsigned long shortfalls = allocgate::shortfalls();
    bool read = false;
    // Counts of this file alone, so that a file given up on leaves nothing in the tally.
    namecounts found;
    if (kind == assetkind::bitmap) {
        bitmap image;
        read = image.read(file.get());
        if (read)
            ++found[image.paletteIndex];
    } else if (kind == assetkind::array) {
        bitmaparray array;
        read = array.read(file.get());
        if (read)
            count(array, found);
    } else {
        auto font = std::make_unique<fontfile>();
        read = font->read(file.get());
        if (read)
            count(font->bitmaps, found);
    }
    // Must come before the plain refusal below: a file met in a walk would otherwise be passed
    // over as no asset file when in truth memory ran out.
    if (!read && allocgate::shortfalls() != shortfalls) {
        problem(path, "out of memory while it was read");
        into.failed = true;
        return;
    }
    if (!read) {
        if (named) {
            problem(path, "not an asset file the converters read");
            into.failed = true;
        } else {
            ++into.refused;
        }
        return;
    }
    namecounts& target = kind == assetkind::font ? into.fonts : into.bitmaps;
    for (const auto& [index, n] : found)
        target[index] += n;
    // The conditional yields the counter itself, not a copy, so the increment lands in the tally.
    ++(kind == assetkind::font ? into.fontfiles : into.files);
}

void walkfile(const char* dir, const char* name, void* context)
{
    // The walk hands over names of every kind; those with other extensions are dropped here
    // without a message, while findsets reports them when they are given by name.
    const assetkind kind = kindof(name);
    if (kind != assetkind::none)
        takefile(std::string(dir) + "\\" + name, kind, false, *static_cast<tally*>(context));
}

// The report still follows with what was counted, but the exit status tells that it may be
// incomplete.
void unlisted(const char* dir, void* context)
{
    problem(dir, "cannot be listed whole");
    static_cast<tally*>(context)->failed = true;
}

// The bitmaps of counts that a set does not hold the palette of, and
// those palettes.
unsigned long fallbacks(const namecounts& counts, const pplset& set, std::vector<std::int32_t>* missing = nullptr)
{
    unsigned long n = 0;
    // Adds up bitmaps, not palettes: with counts {3: 5, 7: 2} and a set that has 3 but not 7, the
    // result is 2 and missing gains 7.
    for (const auto& [index, bitmaps] : counts)
        if (!pal::findpal(index, set.name).exact) {
            n += bitmaps;
            if (missing)
                missing->push_back(index);
        }
    return n;
}

unsigned long total(const namecounts& counts)
{
    unsigned long n = 0;
    for (const auto& entry : counts)
        n += entry.second;
    return n;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        // The space goes before a word and only after earlier text, so none trails and an empty
        // list gives an empty string.
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

std::string indexlist(const std::vector<std::int32_t>& indices)
{
    std::vector<std::string> words;
    words.reserve(indices.size());
    for (std::int32_t index : indices)
        words.push_back(std::to_string(index));
    return joined(words);
}

const char* plural(unsigned long n, const char* one, const char* many) { return n == 1 ? one : many; }

// With NOLVARCONV_PALETTES set, whether the converters would refuse the
// set for problems in its palette files.
bool folderrefuses(const pplset& set)
{
    const char* folder = std::getenv(paloverride::variable);
    // An empty variable counts as unset, and the folder is then not read.
    return folder && *folder && !paloverride::read(folder, set).problems.empty();
}

void report(const tally& found, bool recursive)
{
    const unsigned long bitmaps = total(found.bitmaps);
    if (found.refused)
        std::printf("%lu %s passed over: not %s the converters read\n", found.refused,
                    plural(found.refused, "file", "files"), plural(found.refused, "an asset file", "asset files"));
    if (found.fontfiles) {
        const unsigned long fonts = total(found.fonts);
        std::vector<std::int32_t> missing;
        const unsigned long back = fallbacks(found.fonts, *pal::findpal(-1, "Shell").set, &missing);
        // The line is left open here; one of the two branches below ends it.
        std::printf("%lu font %s, %lu %s: fonts always use Shell", found.fontfiles,
                    plural(found.fontfiles, "file", "files"), fonts, plural(fonts, "bitmap", "bitmaps"));
        if (back == 0)
            std::printf(", which holds every palette they name\n");
        else
            std::printf("; %lu would fall back to -1 (%s %s missing)\n", back,
                        plural(missing.size(), "palette", "palettes"), indexlist(missing).c_str());
    }
    // Without bitmap or array files the ranking would have nothing to compare, so the report ends
    // here.
    if (found.files == 0) {
        if (found.fontfiles)
            std::printf("no bitmap or array files: any set will do\n");
        else
            std::printf("no asset files found%s\n", recursive ? "" : " (-r takes the folders' subfolders too)");
        return;
    }
    // The map keeps its keys sorted and single, so the palettes are listed once each in rising
    // order.
    std::vector<std::int32_t> named;
    for (const auto& entry : found.bitmaps)
        named.push_back(entry.first);
    // The verb takes its forms the other way round from the nouns: "1 bitmap ... names", but "2
    // bitmaps ... name".
    std::printf("%lu %s in %lu %s %s %zu %s: %s\n", bitmaps, plural(bitmaps, "bitmap", "bitmaps"), found.files,
                plural(found.files, "file", "files"), plural(bitmaps, "names", "name"), named.size(),
                plural(named.size(), "palette", "palettes"), indexlist(named).c_str());

    // The sets, fewest fallbacks first; ties in the table's order.
    std::vector<const pplset*> sets;
    for (const pplset& set : pplsets)
        sets.push_back(&set);
    std::stable_sort(sets.begin(), sets.end(), [&](const pplset* a, const pplset* b) {
        // The comparison has to be strict, as the sort demands; sets with equal counts then
        // compare as equivalent and the stable sort leaves them in place.
        return fallbacks(found.bitmaps, *a) < fallbacks(found.bitmaps, *b);
    });
    std::vector<std::string> holding;
    for (const pplset* set : sets) {
        std::vector<std::int32_t> missing;
        const unsigned long back = fallbacks(found.bitmaps, *set, &missing);
        // With 2 of 7 bitmaps lacking palette 7 this reads "2 of 7 bitmaps would fall back to -1
        // (palette 7 missing)".
        std::string line = back == 0
                               ? "holds every palette"
                               : std::to_string(back) + " of " + std::to_string(bitmaps) + " " +
                                     plural(bitmaps, "bitmap", "bitmaps") + " would fall back to -1 (" +
                                     plural(missing.size(), "palette ", "palettes ") + indexlist(missing) + " missing)";
        // Such a set keeps its rank and line but stays out of the closing list, even when it holds
        // every palette.
        if (folderrefuses(*set))
            line += "; its palette files have problems (palconv check)";
        else if (back == 0)
            holding.emplace_back(set->name);
        std::printf("  %-14s %s\n", set->name, line.c_str());
    }
    if (holding.empty())
        std::printf("no set holds every palette; the first above comes closest\n");
    else
        std::printf("sets holding every palette: %s\n", joined(holding).c_str());
}

}  // namespace

int findsets(const setsearch& search)
{
    tally found;
    for (const std::string& typed : search.paths) {
        std::string path = typed;
        // "art//" becomes "art", so that walkfile's own separator is not doubled; the size test
        // keeps a lone "/" and protects back() from an empty path.
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
            path.pop_back();
        switch (plat::kindof(path.c_str())) {
        case plat::pathkind::directory: {
            dirwalker walker(walkfile);
            walker.recurse = search.recursive;
            walker.unlisted = unlisted;
            // The pattern lets all names through because walkfile sorts out three extensions in
            // one pass. Both callbacks cast the context back to a tally, so it must be the address
            // of one.
            walker.walk(path.c_str(), "*", &found);
            break;
        }
        case plat::pathkind::file: {
            // For "art/logo.bmp" this is "logo.bmp". Without a separator find_last_of gives npos,
            // which wraps to 0 when 1 is added, and the whole path is the name.
            const std::string name = path.substr(path.find_last_of("/\\") + 1);
            const assetkind kind = kindof(name.c_str());
            if (kind == assetkind::none) {
                problem(path, "not an asset file (*.bmp, *.pba, *.pft)");
                found.failed = true;
            } else {
                takefile(path, kind, true, found);
            }
            break;
        }
        case plat::pathkind::missing:
            problem(path, "no such file or folder");
            found.failed = true;
            break;
        default:
            problem(path, "cannot be read");
            found.failed = true;
            break;
        }
    }
    report(found, search.recursive);
    // Files passed over in a walk do not count as failures; they appear only in the report.
    return found.failed ? 1 : 0;
}
