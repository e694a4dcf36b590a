#include "workfolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "filenode.h"
#include "mirrorpath.h"
#include "outputtree.h"
#include "pathkind.h"

namespace {

struct setting {
    std::string folder;  // as given, without the separators that end it
    std::string tree;    // the walk's start, as given
    std::string mirrored;
    plat::outputtree output;
    std::string entered;  // the folder below it held now
    bool holding = false;
};
setting* active = nullptr;

// The chain of folders (filenode.h) of dir up to the root; while it is not
// made yet, that of the nearest folder above it that exists.
std::vector<plat::filenode> nearestchain(std::string dir)
{
    std::vector<plat::filenode> chain;
    while (!plat::folderchain(dir.c_str(), chain)) {
        chain.clear();
        if (dir == ".")
            break;
        dir = parentfolder(dir);
    }
    return chain;
}

// Why folder may not take the PNGs of the walk of tree; empty when it may.
std::string refusal(const std::string& folder, const char* tree)
{
    const std::string named = std::string(workfolder::variable) + " '" + folder + "'";
    const plat::pathkind kind = plat::kindof(tree);
    if (kind == plat::pathkind::missing || kind == plat::pathkind::file || kind == plat::pathkind::other)
        return "";  // nothing of it is walked
    std::vector<plat::filenode> treechain;
    const std::vector<plat::filenode> folderchain = nearestchain(folder);
    if (folderchain.empty() || !plat::folderchain(tree, treechain))
        return named + " cannot be told apart from the tree '" + tree + "' (no access, or an error)";
    if (std::find(folderchain.begin(), folderchain.end(), treechain.front()) != folderchain.end())
        return named + " is the tree '" + tree + "' or lies inside it";
    std::vector<plat::filenode> own;
    if (plat::folderchain(folder.c_str(), own) &&
        std::find(treechain.begin(), treechain.end(), own.front()) != treechain.end())
        return named + " holds the tree '" + tree + "'";
    return "";
}

}  // namespace

bool workfolder::loadfromenvironment(const char* tool, const char* tree)
{
    const char* given = std::getenv(variable);
    if (!given || !*given)
        return true;
    try {
        auto* run = new setting;
        run->folder = given;
        // "work/" is the folder "work": the paths composed in it read well.
        while (run->folder.size() > 1 && (run->folder.back() == '/' || run->folder.back() == '\\'))
            run->folder.pop_back();
        run->tree = tree;
        run->mirrored = mirroredpath(tree);
        std::string why = refusal(run->folder, tree);
        if (why.empty() && (!run->output.open(run->folder) || !run->output.make()))
            why = std::string(variable) + " '" + run->folder + "' cannot be made or opened";
        if (!why.empty()) {
            std::fprintf(stderr, "%s: %s: nothing converted\n", tool, why.c_str());
            delete run;
            return false;
        }
        active = run;
        return true;
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s: out of memory reading %s: nothing converted\n", tool, variable);
        return false;
    }
}

workfolder::pngplace::pngplace(const char* dir, const char* name, const char* inputpath) noexcept : base_(inputpath)
{
    if (!active)
        return;
    base_ = composed_;
    try {
        relative_ = joinedpath(active->mirrored, relativeto(active->tree, dir));
        whole_ = boundedformat(composed_, driverbound, "%s%s%s\\%s", active->folder.c_str(),
                               relative_.empty() ? "" : "\\", relative_.c_str(), name);
    } catch (const std::exception&) {
        whole_ = false;
    }
}

bool workfolder::pngplace::ready() noexcept
{
    if (!active)
        return true;
    if (!whole_)
        return false;
    if (scope_)
        return true;
    try {
        if (!active->holding || active->entered != relative_) {
            active->holding = false;
            if (!active->output.enter(relative_))
                return false;
            active->entered = relative_;
            active->holding = true;
        }
    } catch (const std::exception&) {
        return false;
    }
    scope_.emplace(active->output.descriptor(), active->output.removalmemory(), active->output.text().c_str());
    return true;
}
