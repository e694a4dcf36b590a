// Listing one folder whole, for the palette folder: every entry with what it
// is, and the system's words where it could not be listed or an entry could
// not be looked at.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace plat {

struct folderentry {
    std::string name;
    // A link is never a directory; a link to a regular file is a file.
    entrykind kind = entrykind::other;
    // For an entry that could not be looked at (a folder without search
    // permission, a dangling link): what the system said.  Empty otherwise.
    std::string why;
    bool operator<(const folderentry& other) const { return name < other.name; }
};

// The entries of the folder at path (as given, links to folders followed),
// those beginning with "." included, in name order.  False, with what the
// system said, when the folder cannot be opened or listed to its end.
// Throws std::bad_alloc when memory runs short.
bool listfolder(const std::string& path, std::vector<folderentry>& entries, std::string& why);

// The whole regular file at path (a link to one included) when it holds at
// most limit bytes.  A FIFO or device is refused without waiting for it.
enum class wholefile { read, toolarge, notregular, failed };
wholefile readwhole(const std::string& path, std::size_t limit, std::string& bytes, std::string& why);

}  // namespace plat
