// Listing one folder whole, for the palette folder: every entry with what it
// is, and the system's words where it could not be listed or an entry could
// not be looked at.  The folder is held open while it is read, and a folder
// or file inside it is opened through it, never through a link: a name
// swapped for a link after it was looked at leads nowhere else.
#pragma once

#include <string>
#include <vector>

#include "filenode.h"
#include "platform.h"

namespace plat {

struct folderentry {
    std::string name;
    // A link is never a directory; a link to a regular file is a file.
    entrykind kind = entrykind::other;
    // For an entry that could not be looked at (a folder without search
    // permission, a dangling link): what the system said.  Empty otherwise.
    std::string why;
    // The entry is a symbolic link (on Windows, a reparse point).
    bool link = false;
    bool operator<(const folderentry& other) const { return name < other.name; }
};

// The whole regular file read: at most limit bytes.  A FIFO or device is
// refused without waiting for it.
enum class wholefile { read, toolarge, notregular, failed };

enum class folderopen { opened, notfolder, link, failed };

class folderlist {
public:
    folderlist() = default;
    folderlist(const folderlist&) = delete;
    folderlist& operator=(const folderlist&) = delete;
    ~folderlist();

    // The folder the user named at path, a link to a folder followed.
    // False, with what the system said, when it cannot be opened.
    bool open(const std::string& path, std::string& why);

    // The folder name inside parent, opened through it and never through a
    // link: a link standing at name is link, anything else but a folder
    // notfolder.
    folderopen open(const folderlist& parent, const std::string& name, std::string& why);

    // The entries, those beginning with "." included, in name order.
    // False, with what the system said, when the folder cannot be listed to
    // its end.  Throws std::bad_alloc when memory runs short.
    bool list(std::vector<folderentry>& entries, std::string& why) const;

    // The regular file name inside the folder, whole, when it holds at most
    // limit bytes.  A symbolic link at name is not followed: it fails, and
    // why says so.
    wholefile read(const std::string& name, std::size_t limit, std::string& bytes, std::string& why) const;

    // The node of the folder held.  False when the system will not say.
    bool node(filenode& node) const;

private:
    int fd_ = -1;       // POSIX: the folder held
    std::string path_;  // Windows: the folder's path
};

}  // namespace plat
