#include "attributecopy.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char accesslist[] = "system.posix_acl_access";

// Whether the list of attribute names (each ended by '\0') holds name.
bool holds(const char* list, ssize_t size, const char* name)
{
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(list + at)) + 1)
        if (std::strcmp(list + at, name) == 0)
            return true;
    return false;
}

// The kernel's call that lists a file's attributes by its name relative to
// a directory (Linux 6.13); the C library of the day has no wrapper.
#ifdef SYS_listxattrat
constexpr long listxattrat = SYS_listxattrat;
#else
constexpr long listxattrat = 465;
#endif
bool listxattratmissing = false;

// The old file, reached without following a link: its attributes listed
// relative to the directory in one call where the kernel has it, else
// through the directory's entry in /proc, else by opening it for reading.
class oldfile {
public:
    oldfile(int dir, const char* name) noexcept : dir_(dir), name_(name)
    {
        std::snprintf(path_, sizeof path_, "/proc/self/fd/%d/%s", dir, name);
    }
    ~oldfile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    oldfile(const oldfile&) = delete;
    oldfile& operator=(const oldfile&) = delete;

    ssize_t list(char* names, std::size_t size) noexcept
    {
        if (!listxattratmissing) {
            long got = syscall(listxattrat, dir_, name_, AT_SYMLINK_NOFOLLOW, names, size);
            if (got >= 0 || (errno != ENOSYS && errno != EPERM))
                return got;
            listxattratmissing = true;  // an older kernel, or a filter that refuses the call
        }
        ssize_t got = llistxattr(path_, names, size);
        if (got >= 0 || (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG))
            return got;
        fd_ = openat(dir_, name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return fd_ < 0 ? -1 : flistxattr(fd_, names, size);
    }

    // A value, needed only for a file that has attributes.
    ssize_t get(const char* attribute, char* value, std::size_t size) noexcept
    {
        if (fd_ < 0) {
            ssize_t got = lgetxattr(path_, attribute, value, size);
            if (got >= 0 || (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG))
                return got;
            fd_ = openat(dir_, name_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0)
                return -1;
        }
        return fgetxattr(fd_, attribute, value, size);
    }

private:
    char path_[320];
    int dir_;
    const char* name_;
    int fd_ = -1;
};

// Room for the names and for one value: the kernel allows 64 KiB of each.
char oldnames[65536];
char newnames[65536];
char value[65536];

}  // namespace

bool copyattributes(int dir, const char* name, int fd, bool& plain) noexcept
{
    ssize_t newsize = flistxattr(fd, newnames, sizeof newnames);
    // A file system without attributes gave the new file none; any other
    // failure leaves it unknown whether the directory's list came with it.
    bool newunknown = newsize < 0 && errno != ENOTSUP;
    if (newsize < 0)
        newsize = 0;
    oldfile old(dir, name);
    ssize_t oldsize = old.list(oldnames, sizeof oldnames);
    if (oldsize < 0)
        oldsize = 0;  // unreadable: nothing is copied, and the directory's list is still removed
    bool newlist = newunknown || holds(newnames, newsize, accesslist);
    plain = !newlist && !holds(oldnames, oldsize, accesslist);
    for (ssize_t at = 0; at < oldsize; at += static_cast<ssize_t>(std::strlen(oldnames + at)) + 1) {
        const char* attribute = oldnames + at;
        ssize_t size = old.get(attribute, value, sizeof value);
        if (size >= 0 && fsetxattr(fd, attribute, value, static_cast<std::size_t>(size), 0) == 0)
            continue;
        // An access list that cannot be copied is at least not left wider.
        if (std::strcmp(attribute, accesslist) == 0 && newlist && fremovexattr(fd, accesslist) != 0 &&
            errno != ENODATA)
            return false;
    }
    // The list the new file took from the directory's default goes when the
    // old file had none: its permission bits alone say who may read it.
    return !newlist || holds(oldnames, oldsize, accesslist) || fremovexattr(fd, accesslist) == 0 ||
           errno == ENODATA || errno == ENOTSUP;
}
