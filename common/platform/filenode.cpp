/*
 * Identifies files and folders by device and inode instead of by path text, so that different
 * spellings of one place compare equal. Single lookups describe a link itself, while the two
 * folder walks go in opposite directions: one climbs from a folder to its root, the other descends
 * and records each real subfolder with its relative path. Both walks append to the caller's vector
 * as they go, so a failed walk can leave a partial result behind.
 */
#include "filenode.h"

#include <exception>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dirscope.h"
#endif

#include "folderlist.h"
#include "platform.h"

namespace plat {

#ifdef _WIN32

namespace {

// A handle opened for its attributes only; folders need the backup flag.
bool nodeofhandle(const std::string& path, DWORD flags, filenode& node, std::uint64_t* links = nullptr)
{
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool got = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!got)
        return false;
    node.device = info.dwVolumeSerialNumber;
    // Joins the two 32-bit halves of the file index: high 1 and low 2 give 0x100000002.
    node.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    if (links)
        *links = info.nNumberOfLinks;
    return true;
}

}  // namespace

bool nodeof(const char* path, filenode& node, std::uint64_t* links) noexcept
{
    try {
        // The reparse flag opens a link itself rather than its target; folderchain passes 0
        // instead and so follows links.
        return nodeofhandle(path, FILE_FLAG_OPEN_REPARSE_POINT, node, links);
    } catch (const std::exception&) {
        return false;
    }
}

linkstanding linkat(const char*) noexcept { return linkstanding::none; }

bool folderchain(const char* path, std::vector<filenode>& chain) noexcept
{
    try {
        char full[MAX_PATH * 4];
        const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
        // When the buffer is too small the call returns the size it needs, hence the check against
        // the buffer's size.
        if (length == 0 || length >= sizeof full)
            return false;
        std::string at(full, length);
        filenode node;
        if (!nodeofhandle(at, 0, node))
            return false;
        chain.push_back(node);
        for (;;) {
            // Trailing separators go first, or the search below would find the same folder again.
            // "C:\a\b" is cut to "C:\a\", then "C:\a", then "C:\"; the limit of 3 keeps the root's
            // separator, and nothing after it ends the climb.
            while (at.size() > 3 && (at.back() == '\\' || at.back() == '/'))
                at.pop_back();
            const std::size_t slash = at.find_last_of("\\/");
            if (slash == std::string::npos || slash + 1 >= at.size())
                return true;
            at.resize(slash + 1);
            // A parent that cannot be opened ends the chain there and still counts as success.
            if (!nodeofhandle(at, 0, node))
                return true;
            chain.push_back(node);
        }
    } catch (const std::exception&) {
        return false;
    }
}

#else

bool nodeof(const char* path, filenode& node, std::uint64_t* links) noexcept
{
    location where;
    struct stat st;
    if (!where.find(path) || fstatat(where.dir(), where.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    node = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (links)
        *links = static_cast<std::uint64_t>(st.st_nlink);
    return true;
}

// Judges a link by ownership: it is owned when it belongs to its target's owner or to the
// effective user of this process, otherwise foreign. Anything that is not a link, or cannot be
// looked at, gives none.
linkstanding linkat(const char* path) noexcept
{
    location where;
    struct stat link;
    struct stat target;
    if (!where.find(path) || fstatat(where.dir(), where.name(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return linkstanding::none;
    // A dangling link: its reading fails and says so.
    if (fstatat(where.dir(), where.name(), &target, 0) != 0)
        return linkstanding::none;
    // Read once and kept, so a later change of the effective user is not noticed.
    static const uid_t self = geteuid();
    return link.st_uid == target.st_uid || link.st_uid == self ? linkstanding::owned : linkstanding::foreign;
}

// Climbs through ".." from an open descriptor, so the parents are the real ones whatever links the
// path went through. The chain should come in empty: a leftover last node equal to the starting
// folder would end the climb at once.
bool folderchain(const char* path, std::vector<filenode>& chain) noexcept
{
    int fd = -1;
    try {
        // O_PATH: a folder is looked at, never read, so one whose listing
        // is closed to us (mode 0711) still has its place in the chain.
        fd = ::open(nativepath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } catch (const std::exception&) {
        return false;
    }
    if (fd < 0)
        return false;
    try {
        for (;;) {
            struct stat st;
            if (fstat(fd, &st) != 0)
                break;
            const filenode node{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
            // The root is its own parent.
            if (!chain.empty() && chain.back() == node)
                break;
            chain.push_back(node);
            // The parent is opened relative to fd, so fd can be closed only afterwards. A failed
            // open leaves fd at -1, which ends the climb with the nodes found so far and keeps the
            // code below from closing anything twice.
            const int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = up;
            if (fd < 0)
                break;
        }
    } catch (const std::exception&) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return !chain.empty();
}

#endif

namespace {

// Depth first, each folder recorded before those below it. The top has the relative path "", its
// subfolder "a", and a folder in that "a\b".
bool gather(const folderlist& folder, const std::string& relative, std::vector<treefolder>& folders,
            std::string& why)
{
    filenode node;
    if (!folder.node(node)) {
        why = "its identity cannot be had";
        return false;
    }
    folders.push_back({node, relative});
    std::vector<folderentry> entries;
    if (!folder.list(entries, why))
        return false;
    for (const folderentry& entry : entries) {
        // An entry that could not be looked at may be a folder: the tree
        // is not known whole.  (A dangling link is only a link.)
        if (!entry.why.empty() && !entry.link) {
            why = entry.why;
            return false;
        }
        // Links to folders are not followed, so the descent stays inside the tree and cannot loop
        // through them.
        if (entry.kind != entrykind::directory || entry.link)
            continue;
        folderlist below;
        switch (below.open(folder, entry.name, why)) {
        case folderopen::opened: break;
        case folderopen::notfolder:
        // This continue belongs to the for loop, not the switch: it moves on to the next entry.
        case folderopen::link: continue;  // replaced since it was listed: not a folder of the tree now
        case folderopen::failed: return false;
        }
        if (!gather(below, relative.empty() ? entry.name : relative + "\\" + entry.name, folders, why))
            return false;
    }
    return true;
}

}  // namespace

bool subtreefolders(const std::string& path, std::vector<treefolder>& folders, std::string& why) noexcept
{
    try {
        folderlist top;
        return top.open(nativepath(path.c_str()), why) && gather(top, "", folders, why);
    } catch (const std::exception&) {
        why = "out of memory";
        return false;
    }
}

}  // namespace plat
