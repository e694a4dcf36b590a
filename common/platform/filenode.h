// Where a file or folder lives, as against the names it is reached by: its
// device and inode (on Windows its volume serial number and file index).
// Two names of one node are one file; two nodes are two files, whatever
// their names' spelling.
#pragma once

#include <compare>
#include <cstdint>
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

}  // namespace plat
