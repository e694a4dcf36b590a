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
    while (start <= relative.size() && !relative.empty()) {
        std::size_t end = relative.find('\\', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string name = relative.substr(start, end - start);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return false;
        names.push_back(name);
        start = end + 1;
    }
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
#endif

}  // namespace

bool outputtree::open(const std::string& root) noexcept
{
    close();
    try {
        root_ = root;
        text_ = root;
#ifdef _WIN32
        if (!CreateDirectoryA(root.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        return plainfolder(root);
#else
        std::string native = nativepath(root.c_str());
        if (mkdir(native.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        rootfd_ = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootfd_ < 0)
            return false;
        here_ = dup(rootfd_);
        return here_ >= 0;
#endif
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::openlater(const std::string& root) noexcept
{
    close();
    try {
        const std::size_t slash = root.find_last_of("/\\");
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? root.substr(0, 1)
                                                              : root.substr(0, slash);
#ifdef _WIN32
        if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND)
            return open(root);
        const DWORD above = GetFileAttributesA(parent.c_str());
        if (above == INVALID_FILE_ATTRIBUTES)
            return false;
        if (!(above & FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
#else
        struct stat st {};
        if (lstat(nativepath(root.c_str()).c_str(), &st) == 0 || errno != ENOENT)
            return open(root);
        if (stat(nativepath(parent.c_str()).c_str(), &st) != 0)
            return false;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
#endif
        root_ = root;
        text_ = root;
        pending_ = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool outputtree::enter(const std::string& relative) noexcept
{
    try {
        if (pending_) {
            pending_ = false;
            const std::string root = root_;
            if (!open(root))
                return false;
        }
        std::vector<std::string> names;
        if (!splitnames(relative, names))
            return false;
        text_ = relative.empty() ? root_ : root_ + "\\" + relative;
        removal_ = 0;
#ifdef _WIN32
        std::string path = root_;
        for (const std::string& name : names) {
            path += "\\" + name;
            if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
            if (!plainfolder(path))
                return false;
        }
        return true;
#else
        if (here_ >= 0)
            ::close(here_);
        here_ = -1;
        if (rootfd_ < 0)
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
        }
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
    here_ = -1;
    rootfd_ = -1;
}

}  // namespace plat
