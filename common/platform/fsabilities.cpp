#include "fsabilities.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "testseam.h"

namespace fsabilities {

namespace {

// The file systems found lacking a way, and what they lack.  A run rarely
// meets more than one or two; the oldest entry gives way to a new one.
struct lacking {
    dev_t device = 0;
    unsigned ways = 0;  // one bit per way
};
constexpr int remembered = 16;
lacking table[remembered];
int used = 0;
int nextslot = 0;

unsigned bit(way w) { return 1u << static_cast<unsigned>(w); }

bool deviceof(int dir, dev_t& device)
{
    struct stat st;
    if (fstat(dir, &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

naming decided = naming::unknown;

}  // namespace

bool lacks(int dir, way w)
{
    if (w == way::unnamed && decided == naming::none)
        return true;
    dev_t device = 0;
    if (used == 0 || !deviceof(dir, device))
        return false;
    for (int i = 0; i < used; ++i)
        if (table[i].device == device)
            return (table[i].ways & bit(w)) != 0;
    return false;
}

void cannot(int dir, way w)
{
    dev_t device = 0;
    if (!deviceof(dir, device))
        return;
    for (int i = 0; i < used; ++i) {
        if (table[i].device == device) {
            table[i].ways |= bit(w);
            return;
        }
    }
    lacking& entry = table[used < remembered ? used++ : nextslot];
    if (used == remembered)
        nextslot = (nextslot + 1) % remembered;
    entry.device = device;
    entry.ways = bit(w);
}

bool meanscannot(way w, int error)
{
    switch (w) {
    case way::unnamed:
        return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
    case way::noreplace:
    case way::exchange:
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
    case way::link:
        return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EMLINK;
    }
    return false;
}

// The probe asks the kernel to link a throwaway unnamed file through its
// descriptor at the name "." of dir, which always stands: a kernel that
// lets this process name a file through its descriptor looks the file up
// and then finds the name taken (EEXIST); one that does not refuses the
// descriptor first (ENOENT, or EPERM), before it looks at the name.
// Nothing is ever linked, so no name of the probe can be left in the
// user's directory, whatever fails.  A refusal says the same as for a real
// name, unless the directory itself was removed meanwhile, which says
// nothing; /proc is then the way, where it is mounted.
naming unnamednaming(int dir)
{
    if (decided != naming::unknown)
        return decided;
    if (testseam::procnaming)
        return decided = naming::proc;
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return naming::unknown;
    const int error = linkat(fd, "", dir, ".", AT_EMPTY_PATH) == 0 ? EEXIST : errno;
    struct stat st;
    const bool dirstands = fstat(dir, &st) == 0 && st.st_nlink > 0;
    close(fd);
    if (error == EEXIST)
        return decided = naming::descriptor;
    if ((error != ENOENT && error != EPERM) || !dirstands)
        return naming::unknown;
    decided = access("/proc/self/fd", X_OK) == 0 ? naming::proc : naming::none;
    return decided;
}

void learnnaming(naming way) { decided = way; }

namespace {

// The directories outside any walk whose answer is known, by device and
// inode.
struct knowndir {
    dev_t device = 0;
    ino_t inode = 0;
    signed char allowed = 0;
};
knowndir dirs[8];
int dirsused = 0;
int nextdir = 0;

// Asks the file system for the directory's flags; one that keeps no such
// flags allows removal.  A descriptor opened only as a path (O_PATH) cannot
// be asked, so the directory is opened for reading through it.
signed char askflags(int dir)
{
    int flags = 0;
    int result = ioctl(dir, FS_IOC_GETFLAGS, &flags);
    if (result != 0 && errno == EBADF) {
        int readable = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable < 0)
            return 0;
        result = ioctl(readable, FS_IOC_GETFLAGS, &flags);
        int error = errno;
        close(readable);
        errno = error;
    }
    if (result != 0)
        return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS ? 1 : 0;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) ? -1 : 1;
}

}  // namespace

bool removalallowed(int dir, signed char* cached)
{
    if (cached && *cached != 0)
        return *cached > 0;
    struct stat st {};
    bool keyed = !cached && fstat(dir, &st) == 0;
    if (keyed) {
        for (int i = 0; i < dirsused; ++i)
            if (dirs[i].device == st.st_dev && dirs[i].inode == st.st_ino)
                return dirs[i].allowed > 0;
    }
    signed char allowed = askflags(dir);
    // Not known (the flags could not be asked for another reason): allowed,
    // as before, and asked again next time.
    if (allowed == 0)
        return true;
    if (cached)
        *cached = allowed;
    if (keyed) {
        knowndir& entry = dirs[dirsused < 8 ? dirsused++ : nextdir];
        if (dirsused == 8)
            nextdir = (nextdir + 1) % 8;
        entry = knowndir{st.st_dev, st.st_ino, allowed};
    }
    return allowed > 0;
}

}  // namespace fsabilities
