/*
 * Decides whether a folder to be written into can receive the files of the PATHs without touching
 * a folder the PATHs hold. learn must run first: it records the identity of the folders behind
 * each PATH and the relative places, the landings, where its files would go. judge then opens the
 * folder, compares its identity with the recorded ones, and follows every landing below it. Both
 * maps lead from a folder's identity to an index in paths_, which supplies the spelling for the
 * message.
 */
#include "landingmap.h"

#include "mirrorpath.h"
#include "pathkind.h"

namespace {

// The PATH without the separators that end it, as it is walked.
std::string trimmed(const std::string& path)
{
    std::string text = path;
    // The size test keeps a lone separator: "art//" becomes "art", but "/" stays "/".
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// The line of a folder written into: "<what> '<dir>" and the rest.
std::string folderline(const char* what, const std::string& dir, const char* middle, const std::string& given = "",
                       const char* end = "")
{
    return std::string(what) + " '" + dir + middle + given + end;
}

}  // namespace

void landingmap::learn(const backoptions& options)
{
    for (const std::string& given : options.paths) {
        const std::string path = trimmed(given);
        const std::string mirrored = mirroredpath(path);
        pathfolders entry{given, {}, true};
        // The position this entry will have once it is pushed below. Every PATH is pushed, even
        // one whose folders could not be learnt, so the indices stored in the maps stay right.
        const std::size_t index = paths_.size();
        switch (plat::kindof(path.c_str())) {
        case plat::pathkind::directory: {
            std::vector<plat::treefolder> folders;
            std::string why;
            if (!plat::subtreefolders(path, folders, why)) {
                entry.known = false;
                break;
            }
            for (const plat::treefolder& folder : folders) {
                // emplace keeps the first owner, so a folder reached through two PATHs is reported
                // under the one given earlier.
                inside_.emplace(folder.node, index);
                insideset_.insert(folder.node);
                // An empty relative path is the PATH's own folder, the only one whose files land
                // without -r. The deeper ones are still recorded above, so writing into them is
                // refused either way.
                if (folder.relative.empty() || options.recursive)
                    entry.landings.push_back(joinedpath(mirrored, folder.relative));
            }
            break;
        }
        case plat::pathkind::file: {
            const std::string folder = parentfolder(path);
            std::vector<plat::filenode> chain;
            if (!plat::folderchain(folder.c_str(), chain)) {
                entry.known = false;
                break;
            }
            holders_.emplace(chain[0], index);
            holderset_.insert(chain[0]);
            // The landing is the mirrored path without its file name: "art\Tree.bmp" lands in
            // "art", and a name without a backslash lands in the written folder itself.
            const std::size_t cut = mirrored.rfind('\\');
            entry.landings.push_back(cut == std::string::npos ? "" : mirrored.substr(0, cut));
            break;
        }
        default:
            break;  // its own line comes when it is taken
        }
        paths_.push_back(std::move(entry));
    }
}

apartness landingmap::judge(plat::outputtree& tree, const std::string& dir, const char* what, std::string& why) const
{
    plat::filenode held;
    if (!tree.open(dir) || !tree.held(held)) {
        const plat::pathkind kind = plat::kindof(dir.c_str());
        if (kind == plat::pathkind::file || kind == plat::pathkind::other)
            return apartness::unopened;
        why = folderline(what, dir, "' cannot be told apart from the PATHs (no access, or an error)");
        return apartness::unknown;
    }
    // One PATH with unknown folders is enough to refuse, since a meeting with it could not be
    // ruled out.
    for (const pathfolders& path : paths_)
        if (!path.known) {
            why = folderline(what, dir, "' cannot be told apart from the PATH '", path.given,
                             "' (no access, or an error)");
            return apartness::unknown;
        }
    if (const auto found = inside_.find(held); found != inside_.end()) {
        why = folderline(what, dir, "' is the PATH '", paths_[found->second].given, "' or lies inside it");
        return apartness::inside;
    }
    for (const pathfolders& path : paths_)
        for (const std::string& landing : path.landings) {
            std::vector<plat::filenode> nodes;
            if (!tree.along(landing, nodes)) {
                why = folderline(what, dir, "' cannot be told apart from the PATH '", path.given,
                                 "' (no access, or an error)");
                return apartness::unknown;
            }
            // The folders that exist on the way, and the landing's own
            // folder when it exists: how many names the landing has.
            std::size_t depth = landing.empty() ? 1 : 2;
            // Counts the written folder, the first name and one more per backslash: "art\trees"
            // gives 3, an empty landing 1.
            for (char c : landing)
                depth += c == '\\' ? 1 : 0;
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                // paths_.size() stands for no owner.
                std::size_t owner = paths_.size();
                // A folder of a subtree counts anywhere on the way, but one that merely holds a
                // file PATH counts only as the landing's last folder: passing through it writes
                // nothing into it.
                if (const auto found = inside_.find(nodes[k]); found != inside_.end())
                    owner = found->second;
                else if (const auto holder = holders_.find(nodes[k]); holder != holders_.end() && k + 1 == depth)
                    owner = holder->second;
                if (owner == paths_.size())
                    continue;
                const std::string& other = paths_[owner].given;
                // Compares addresses, which works because path refers to an element of paths_
                // itself.
                if (&paths_[owner] == &path)
                    why = folderline(what, dir, "' would take '", path.given, "' back over itself");
                else
                    why = folderline(what, dir, "' would take '", path.given, "' into the PATH '") + other + "'";
                return apartness::inside;
            }
        }
    // Hands over the addresses of this object's own sets; in run the landingmap is declared before
    // the trees and so is destroyed after them.
    tree.refuse(&insideset_, &holderset_);
    return apartness::apart;
}
