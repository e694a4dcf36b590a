#include "assetwrite.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "dirscope.h"
#include "outputfile.h"
#include "console.h"

namespace {

bool place(const char* path, const std::vector<unsigned char>& bytes, bool backup, std::string& problem)
{
    auto output = std::make_unique<outputfile>();
    if (backup)
        output->keepbackup();
    if (!output->open(path)) {
        problem = std::string("cannot be written to ") + shownpath(path) +
                  ": a link, a file that may not be written or no regular file stands at that name, or the folder "
                  "takes no new file";
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), output->file()) == bytes.size();
    if (!written || !output->commit()) {
        problem = backup ? "could not be written whole, or its backup could not be made"
                         : "could not be written whole (a full disk, or its name taken meanwhile)";
        return false;
    }
    return true;
}

}  // namespace

bool writeasset(const std::string& assetpath, const char* name, const std::vector<unsigned char>& bytes,
                const assetplace& where, bool backup, std::string& path, std::string& problem) noexcept
{
    try {
        if (!where.tree) {
            path = assetpath;
            return place(path.c_str(), bytes, backup, problem);
        }
        if (!where.tree->enter(where.relative)) {
            problem = "cannot be written: the folder " + shownpath(where.tree->text()) +
                      " cannot be made (a link or a file stands in its way)";
            return false;
        }
        path = where.tree->text() + "\\" + name;
        // The output is found through the folder just entered, not by its text.
        plat::dirscope scope(where.tree->descriptor(), where.tree->removalmemory(), where.tree->text().c_str());
        return place(path.c_str(), bytes, backup, problem);
    } catch (const std::exception&) {
        problem.clear();  // out of memory: no text can be had now
        return false;
    }
}
