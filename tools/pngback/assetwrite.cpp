/*
 * Hands a finished buffer to an outputfile in one of two ways. Without a tree the asset goes over
 * itself, and old, where known, limits what may be replaced. With a tree the relative folder is
 * entered first, the path is built from that folder's text, and old becomes the source the copy is
 * made from. Both ways end in placebytes.
 */
#include "assetwrite.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "console.h"
#include "dirscope.h"
#include "outputfile.h"
#include "systemerror.h"

namespace {

// A null old sets no condition on what is replaced, and a null source names no file of origin.
// Each false return leaves its reason in problem.
bool placebytes(const char* path, const plat::bytebuffer& bytes, const plat::fileidentity* old,
                const plat::fileidentity* source, backups backup, std::string& problem)
{
    auto output = std::make_unique<outputfile>();
    // The source, the backup and the expected identity are all given before open.
    if (source)
        output->madefrom(*source);
    if (backup != backups::none)
        output->keepbackup(backup);
    if (old)
        output->replacesonly(*old);
    if (!output->open(path)) {
        // Taken before the message is built, whose own allocations could disturb the last error.
        const std::string why = plat::lasterror();
        problem = std::string("cannot be written to ") + shownpath(path) + ": " + why;
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), output->file()) == bytes.size();
    // A short write never reaches commit, so changedmeanwhile is asked only where all bytes were
    // written and commit itself failed.
    if (!written || !output->commit()) {
        if (written && output->changedmeanwhile()) {
            problem = "not replaced: the file changed or went meanwhile (what stands at its name now is kept)";
            return false;
        }
        problem = std::string("could not be written whole") +
                  (old ? " (a full disk, or the file changed or went meanwhile)"
                       : " (a full disk, or its name taken meanwhile)") +
                  (backup != backups::none ? ", or its backup could not be made" : "");
        return false;
    }
    return true;
}

}  // namespace

bool writeasset(const std::string& assetpath, const char* name, const plat::bytebuffer& bytes,
                const plat::fileidentity& old, const assetplace& place, backups backup, std::string& path,
                std::string& problem) noexcept
{
    try {
        if (!place.tree) {
            path = assetpath;
            return placebytes(path.c_str(), bytes, old.known ? &old : nullptr, nullptr, backup, problem);
        }
        if (!place.tree->enter(place.relative)) {
            problem = "cannot be written: the folder " + shownpath(place.tree->text()) +
                      (place.tree->metrefused() ? " is a folder of the PATHs"
                                                : " cannot be made (a link or a file stands in its way)");
            return false;
        }
        // Read after enter, so it is the entered folder's text: out\gfx and a.dat give
        // out\gfx\a.dat.
        path = place.tree->text() + "\\" + name;
        // The output is found through the folder just entered, not by its text.
        plat::dirscope scope(place.tree->descriptor(), place.tree->removalmemory(), place.tree->text().c_str());
        // A copy elsewhere is no more readable than the file it was made from.
        return placebytes(path.c_str(), bytes, nullptr, &old, backup, problem);
    } catch (const std::exception&) {
        problem.clear();  // out of memory: no text can be had now
        return false;
    }
}
