// A folder that receives files at their paths below it (pngback's
// --output), and the folders made in it on the way.  The folder is opened
// once, and everything below it is reached through that descriptor: no step
// ever leaves it, a name inside it that is taken by a link, or by anything
// but a folder, is refused, never followed, and the folder itself swapped
// for another after it was looked at changes nothing.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "filenode.h"

namespace plat {

class outputtree {
public:
    outputtree() = default;
    outputtree(const outputtree&) = delete;
    outputtree& operator=(const outputtree&) = delete;
    ~outputtree() { close(); }

    // Opens the folder root (the tools' backslash form), a link to a folder
    // followed as the user named it; while it is missing, the nearest
    // folder above it that exists is held instead, and nothing is made yet.
    // False when neither can be opened.
    bool open(const std::string& root) noexcept;

    // Whether root itself is still to be made (held() is then a folder
    // above it).
    bool missing() const noexcept { return !pending_.empty(); }

    // The node of the folder held: root, or while it is missing the folder
    // above it.  False when the system will not say.
    bool held(filenode& node) const noexcept;

    // The nodes of the folders that exist at relative below root, root
    // first, one name at a time through the descriptor held and never
    // through a link, up to the first name that is missing or not a
    // folder; none while root is missing.  Makes nothing.  False when a
    // folder cannot be looked at for another reason than its absence.
    bool along(const std::string& relative, std::vector<filenode>& nodes) const noexcept;

    // Folders never written into, judged by what they are, whatever their
    // path: no folder on the way from root to an entered folder, root
    // included, may be one of inside, and the entered folder itself none of
    // last either; one that is is refused like a link.  The sets must
    // outlive the tree.
    void refuse(const std::set<filenode>* inside, const std::set<filenode>* last) noexcept
    {
        inside_ = inside;
        last_ = last;
    }

    // Makes root where missing: its parent must exist.
    bool make() noexcept;

    // Whether make() can make root: it exists, or its parent does.
    bool makeable() const noexcept { return pending_.size() <= 1; }

    // Makes, where missing, and opens the folder at relative below root
    // (names separated by backslashes; empty for root itself), one name at
    // a time (root made first, where missing).  False when any name is
    // refused or cannot be made; folders made before it stay.  The folder
    // is held until the next enter.
    bool enter(const std::string& relative) noexcept;

    // After an enter that failed: whether a folder on the way was one of
    // the folders refused (refuse()).
    bool metrefused() const noexcept { return metrefused_; }

    // The entered folder's text ("<root>\<relative>") and, on POSIX, its
    // descriptor: a plat::dirscope over them makes outputs composed as
    // "<text>\<name>" land in it, whatever happens to the names above it.
    const std::string& text() const noexcept { return text_; }
    int descriptor() const noexcept { return here_; }

    // Whether the entered folder is the folder at path (the tools'
    // backslash form), by what it is rather than by its text: a file
    // written in it would land beside those of that folder.  False when
    // either cannot be looked at.
    bool isfolder(const std::string& path) const noexcept;
    signed char* removalmemory() noexcept { return &removal_; }

    void close() noexcept;

private:
    bool allowed(const filenode& node, bool last) noexcept;

    std::string root_;
    std::string text_;
    std::string held_;                  // the text of the folder held
    std::vector<std::string> pending_;  // the names from it down to root, while root is missing
    const std::set<filenode>* inside_ = nullptr;
    const std::set<filenode>* last_ = nullptr;
    bool metrefused_ = false;
    int rootfd_ = -1;
    int here_ = -1;
    signed char removal_ = 0;
};

}  // namespace plat
