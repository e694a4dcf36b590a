/*
 * Finds an output root, makes it when only its last folder is missing, and walks or creates the
 * folders below it one name at a time. open holds the nearest folder that exists and queues the
 * missing names in pending_; make turns that into the root itself, and enter calls make before it
 * goes further down. On POSIX each step starts from the descriptor of the folder before it, while
 * Windows composes path text and checks the attributes of the names below root. enter also
 * compares each folder's node with the refused sets.
 */
#include "outputtree.h"

#include <cerrno>
#include <exception>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform.h"

namespace plat {

namespace {

// The names of a backslash-separated relative path; false for an empty
// name, "." or "..": none of them may step anywhere but down.
bool splitnames(const std::string& relative, std::vector<std::string>& names)
{
    std::size_t start = 0;
    // Going on while start equals the size lets a trailing separator yield an empty last name,
    // which is refused: "a\" gives "a", then "" at start 2. For "a\b" start ends at 4, past size
    // 3. An empty relative skips the loop and leaves no names, which stands for root itself.
    while (start <= relative.size() && !relative.empty()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        // The system would take a slash inside a name as a further step, past the check made on
        // each name.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return false;
        names.push_back(name);
        start = end + 1;
    }
    return true;
}

// The folder above path and the name of path in it, cut at the last
// separator; false where there is no name to cut ("", ".", "..", a root).
bool cutlast(const std::string& path, std::string& parent, std::string& name)
{
    const std::size_t slash = path.find_last_of("/\\");
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || (name.size() == 2 && name[1] == ':'))
        return false;
    // "out\a" gives "out" and "a", a bare "x" gives "." and "x", and "/x" keeps its slash as the
    // parent, since an empty text would not name the root.
    parent = slash == std::string::npos ? "." : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    return true;
}

#ifdef _WIN32
// A folder itself, not a reparse point.
bool plainfolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The root as the user named it, a folder (a link to one followed).
bool anyfolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
#else
bool nodeoffd(int fd, filenode& node)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    // Inode numbers repeat between devices, so both are needed to tell folders apart.
    node = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}
#endif

}  // namespace

bool outputtree::open(const std::string& root) noexcept
{
    close();
    try {
        root_ = root;
        text_ = root;
        pending_.clear();
#ifdef _WIN32
        std::string at = root;
        while (!anyfolder(at)) {
            const DWORD error = GetLastError();
            std::string parent;
            std::string name;
            if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || !cutlast(at, parent, name))
                return false;
            pending_.insert(pending_.begin(), name);
            at = parent;
        }
        held_ = at;
        return true;
#else
        std::string at = nativepath(root.c_str());
        for (;;) {
            rootfd_ = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (rootfd_ >= 0)
                break;
            std::string parent;
            std::string name;
            // Only absence moves the search upwards; a file in the way or a folder without access
            // ends it.
            if (errno != ENOENT || !cutlast(at, parent, name))
                return false;
            // Names are cut from the end, so each goes in front: "a\b\c" with only a present
            // leaves "b", "c" in pending_ and "a" in held_.
            pending_.insert(pending_.begin(), name);
            at = parent;
        }
        held_ = at;
        return true;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::held(filenode& node) const noexcept
{
#ifdef _WIN32
    std::vector<filenode> chain;
    if (held_.empty() || !folderchain(held_.c_str(), chain))
        return false;
    node = chain[0];
    return true;
#else
    return rootfd_ >= 0 && nodeoffd(rootfd_, node);
#endif
}

bool outputtree::along(const std::string& relative, std::vector<filenode>& nodes) const noexcept
{
    try {
        std::vector<std::string> names;
        // A root still to be made, or a path that does not split, counts as having no folders
        // rather than as a failure.
        if (!pending_.empty() || !splitnames(relative, names))
            return true;
        filenode node;
#ifdef _WIN32
        if (!held(node))
            return false;
        nodes.push_back(node);
        std::string path = root_;
        for (const std::string& name : names) {
            path += "\\" + name;
            if (!plainfolder(path))
                return true;
            if (!nodeof(path.c_str(), node))
                return false;
            nodes.push_back(node);
        }
        return true;
#else
        if (rootfd_ < 0 || !nodeoffd(rootfd_, node))
            return false;
        nodes.push_back(node);
        // The loop closes each descriptor as it moves on, so it walks on a duplicate and rootfd_
        // stays open.
        int fd = dup(rootfd_);
        bool good = fd >= 0;
        for (std::size_t i = 0; i < names.size() && fd >= 0; ++i) {
            // O_PATH needs no read permission on the folder, and is enough for fstat and for the
            // next openat.
            const int next = openat(fd, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            fd = next;
            if (fd < 0) {
                // A missing name, a file or a link ends the walk with the nodes found so far;
                // other errors make the answer unreliable.
                good = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
                break;
            }
            if (!nodeoffd(fd, node)) {
                good = false;
                break;
            }
            nodes.push_back(node);
        }
        if (fd >= 0)
            ::close(fd);
        return good;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::allowed(const filenode& node, bool last) noexcept
{
    // A null set refuses nothing. The flag is only raised here; enter clears it at its start.
    if ((inside_ && inside_->count(node) > 0) || (last && last_ && last_->count(node) > 0)) {
        metrefused_ = true;
        return false;
    }
    return true;
}

bool outputtree::make() noexcept
{
    if (pending_.empty())
        return true;
    // As mkdir makes it: its parent must exist.
    if (pending_.size() > 1)
        return false;
    try {
#ifdef _WIN32
        const std::string path = held_ + "\\" + pending_[0];
        // An existing name is no error here, since another process may have made it; plainfolder
        // then refuses a file or a reparse point.
        if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (!plainfolder(path))
            return false;
        held_ = path;
#else
        // Made and opened through the folder that was looked at, never
        // through a link put at the name meanwhile.
        if (mkdirat(rootfd_, pending_[0].c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        const int fd = openat(rootfd_, pending_[0].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(rootfd_);
        // The parent is given up only once root is open, so a failure before this leaves the tree
        // as it was and make can be tried again.
        rootfd_ = fd;
#endif
        pending_.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::enter(const std::string& relative) noexcept
{
    metrefused_ = false;
    try {
        std::vector<std::string> names;
        // This comes before any change but the flag: a path that does not split leaves the earlier
        // folder entered.
        if (!splitnames(relative, names))
            return false;
        text_ = relative.empty() ? root_ : root_ + "\\" + relative;
        removal_ = 0;
#ifndef _WIN32
        if (here_ >= 0)
            ::close(here_);
        here_ = -1;
#endif
        // Until make succeeds the folder held may be root's parent, and the node checks below
        // would judge the wrong folder.
        if (!make())
            return false;
        filenode node;
#ifdef _WIN32
        if (!held(node) || !allowed(node, names.empty()))
            return false;
        std::string path = held_;
        for (std::size_t i = 0; i < names.size(); ++i) {
            path += "\\" + names[i];
            if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
            // ERROR_ALREADY_EXISTS is also given for a file, so the kind is checked before the
            // node.
            if (!plainfolder(path) || !nodeof(path.c_str(), node) || !allowed(node, i + 1 == names.size()))
                return false;
        }
        return true;
#else
        if (rootfd_ < 0 || !nodeoffd(rootfd_, node) || !allowed(node, names.empty()))
            return false;
        int fd = dup(rootfd_);
        for (std::size_t i = 0; i < names.size() && fd >= 0; ++i) {
            if (mkdirat(fd, names[i].c_str(), 0777) != 0 && errno != EEXIST) {
                ::close(fd);
                return false;
            }
            // O_NOFOLLOW: a link standing at the name is refused, not taken.
            int next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            fd = next;
            // With names "a", "b", a is checked against inside_ only, b against last_ as well.
            if (fd >= 0 && (!nodeoffd(fd, node) || !allowed(node, i + 1 == names.size()))) {
                ::close(fd);
                fd = -1;
            }
        }
        // With no names this is the duplicate of rootfd_; after a refusal or a failed open it is
        // -1.
        here_ = fd;
        return here_ >= 0;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::isfolder(const std::string& path) const noexcept
{
    try {
#ifdef _WIN32
        // Names are compared whole and in any letter case, as Windows
        // compares them.
        char here[MAX_PATH];
        char there[MAX_PATH];
        const DWORD a = GetFullPathNameA(text_.c_str(), MAX_PATH, here, nullptr);
        const DWORD b = GetFullPathNameA((path.empty() ? std::string(".") : path).c_str(), MAX_PATH, there, nullptr);
        // GetFullPathNameA returns 0 on failure and the size needed when the buffer is too small,
        // so both results are ruled out before the texts are compared.
        return a > 0 && a < MAX_PATH && b > 0 && b < MAX_PATH && lstrcmpiA(here, there) == 0;
#else
        struct stat here;
        struct stat there;
        const std::string native = path.empty() ? std::string(".") : nativepath(path.c_str());
        return here_ >= 0 && fstat(here_, &here) == 0 && stat(native.c_str(), &there) == 0 &&
               here.st_dev == there.st_dev && here.st_ino == there.st_ino;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

void outputtree::close() noexcept
{
#ifndef _WIN32
    if (here_ >= 0)
        ::close(here_);
    if (rootfd_ >= 0)
        ::close(rootfd_);
#endif
    // Resetting both lets close run again, as it does from open and the destructor, without
    // closing a number since given to another file.
    here_ = -1;
    rootfd_ = -1;
}

}  // namespace plat
