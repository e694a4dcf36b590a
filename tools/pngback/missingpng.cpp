#include "missingpng.h"

#include <exception>

#include "console.h"
#include "folderlist.h"
#include "platform.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The same name but for the letter case of its ASCII letters, and not the
// very same name.
bool otherletters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a == b)
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

}  // namespace

std::string missingpngs::said(assetkind kind, std::size_t records) const
{
    if (names.empty())
        return "";
    if (kind == assetkind::bitmap)
        return "no PNG (" + shownpath(names[0], stdout) + "), left as it is";
    const std::size_t count = names.size();
    return std::to_string(count) + " of " + counted(records, "bitmap", "bitmaps") + (count == 1 ? " has" : " have") +
           " no PNG (" + shownpath(names[0], stdout) + (count > 1 ? ", ...)" : ")");
}

void missingpngs::namelettercase(const std::string& assetpath) const noexcept
{
    try {
        // A walked file's path ends in a backslash and its name; a file
        // PATH keeps the separators it was given with.
        const std::size_t slash = assetpath.find_last_of("\\/");
        const std::string dir = slash == std::string::npos ? "" : assetpath.substr(0, slash);
        std::vector<plat::folderentry> entries;
        std::string why;
        plat::folderlist folder;
        if (!folder.open(dir.empty() ? "." : plat::nativepath(dir.c_str()), why) || !folder.list(entries, why))
            return;
        for (const std::string& name : names)
            for (const plat::folderentry& entry : entries)
                if (entry.kind == plat::entrykind::file && otherletters(entry.name, name)) {
                    const std::string path = dir.empty() ? entry.name : dir + "\\" + entry.name;
                    problemline(path.c_str(),
                                ("differs from " + shownpath(name) + " in letter case: not taken").c_str());
                }
    } catch (const std::exception&) {
        // Out of memory: the file's line still says which PNG is missing.
    }
}
