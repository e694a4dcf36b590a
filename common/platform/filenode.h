// Where a file or folder lives, as against the names it is reached by: its
// device and inode (on Windows its volume serial number and file index).
// Two names of one node are one file; two nodes are two files, whatever
// their names' spelling.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct filenode {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const filenode&) const = default;
};

// The node at path (the tools' backslash form), found through the folder
// the walk holds open when path lies in it.  A symbolic link at the last
// name is the link itself, not what it leads to; the folders on the way are
// followed.  With links, also how many names the node has (its hard
// links).  False when the system will not say.
bool nodeof(const char* path, filenode& node, std::uint64_t* links = nullptr) noexcept;

// The nodes of the folder at path, a link followed, and of every folder
// above it up to the root, reached through "..": where the folder really
// lies, however its path is spelt.  False when path is no folder that can
// be opened.
bool folderchain(const char* path, std::vector<filenode>& chain) noexcept;

// Whether the name at path (the tools' backslash form, found as nodeof
// finds it) is a symbolic link, and if so whether what it leads to may be
// read through it: owned when the link and its target have one owner, or
// the link is the runner's own (who chose where it leads); foreign when
// not, as another user's link to a file of the runner's.  Windows links are not
// judged (none).
enum class linkstanding { none, owned, foreign };
linkstanding linkat(const char* path) noexcept;

// One folder of a subtree: its node, and its path below the subtree's top
// (the tools' backslash form; "" for the top itself).
struct treefolder {
    filenode node;
    std::string relative;
};

// The folders of the subtree at path, the top first: a link at path is
// followed, as the user named it; below it every folder is opened through
// its parent and no link is followed, so a folder mounted there (a bind
// mount) is found by what it is.  False, with the system's words in why,
// when a folder of it cannot be opened, listed or looked at.
bool subtreefolders(const std::string& path, std::vector<treefolder>& folders, std::string& why) noexcept;

}  // namespace plat
