/*
 * Makes a folder when it is missing and then takes hold of it, by descriptor on POSIX and by path
 * alone on Windows. Making comes first and accepts a name that already exists; the check or open
 * after it decides whether a folder stands there. The hold by path follows a link, while the hold
 * through a parent refuses one. taken relies on an earlier hold that succeeded, and a parent must
 * be held before a folder is made inside it.
 */
#include "heldfolder.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "systemerror.h"
#include "testseam.h"

namespace plat {

#ifdef _WIN32

namespace {
bool isfolder(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool make(const std::string& path, std::string& why)
{
    // ERROR_ALREADY_EXISTS is also given when a file has the name, so both callers look at the
    // attributes afterwards.
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    why = "cannot be made: " + lasterror();
    return false;
}
}  // namespace

heldfolder::~heldfolder() = default;

bool heldfolder::hold(const std::string& path, std::string& why)
{
    // Makes each parent in turn, ignoring failures, and skips a separator after a colon or another
    // separator. For "C:\a\b" the one at 2 is passed over and the one at 4 makes "C:\a"; make then
    // adds the last folder.
    for (std::size_t at = path.find_first_of("\\/", 1); at != std::string::npos; at = path.find_first_of("\\/", at + 1))
        if (path[at - 1] != ':' && path[at - 1] != '\\' && path[at - 1] != '/')
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    if (!make(path, why))
        return false;
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "not a folder";
        return false;
    }
    path_ = path;
    return true;
}

bool heldfolder::hold(const heldfolder&, const std::string& name, const std::string& path, std::string& why)
{
    if (!make(path, why))
        return false;
    testseam::reach("enter", name.c_str());
    if (!isfolder(path)) {
        why = "not a folder";
        return false;
    }
    path_ = path;
    return true;
}

int heldfolder::taken(const std::string& name, std::string&) const
{
    return GetFileAttributesA((path_ + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

#else

heldfolder::~heldfolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool heldfolder::hold(const std::string& path, std::string& why)
{
    // The parents first, as far as they are missing; a failure among them
    // shows when the folder itself cannot be made.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (path[at - 1] != '/')
            (void)::mkdir(path.substr(0, at).c_str(), 0777);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        why = "cannot be made: " + lasterror();
        return false;
    }
    // EEXIST above says only that something has the name; O_DIRECTORY makes the open fail with
    // ENOTDIR unless it is a folder or a link to one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why = errno == ENOTDIR ? std::string("not a folder") : "cannot be opened: " + lasterror();
        return false;
    }
    path_ = path;
    return true;
}

bool heldfolder::hold(const heldfolder& parent, const std::string& name, const std::string& path, std::string& why)
{
    if (::mkdirat(parent.fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        why = "cannot be made: " + lasterror();
        return false;
    }
    testseam::reach("enter", name.c_str());
    // Whatever came to stand at name since mkdirat is judged by this open: with O_NOFOLLOW a link
    // fails with ELOOP or ENOTDIR, and both are reported as "not a folder".
    fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        why = errno == ENOTDIR || errno == ELOOP ? std::string("not a folder") : "cannot be opened: " + lasterror();
        return false;
    }
    path_ = path;
    return true;
}

int heldfolder::taken(const std::string& name, std::string& why) const
{
    struct stat st;
    // The link itself is looked at, so a dangling one still counts as taken.
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return 1;
    // Only ENOENT proves the name free; any other error gives -1, so that a failed look is not
    // mistaken for a free name.
    if (errno == ENOENT)
        return 0;
    why = lasterror();
    return -1;
}

#endif

}  // namespace plat
