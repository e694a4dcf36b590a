#include "outputfile.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "attributecopy.h"
#include "fsabilities.h"
#include "platform.h"
#include "tempregistry.h"
#include "testseam.h"

namespace {

// unjudged: not looked at yet (a file opened to be linked first).
enum standing { absent, replaceable, refused, unjudged };

// What stands at name in dir.  Only a regular file that the process may
// write is ever replaced: whatever else stands there (a link of any kind, a
// directory, a FIFO, a device) is refused, and so is a regular file without
// any write permission, which is read-only for everyone, the superuser
// included.  The owner's write bit decides for the owner; others ask the
// system, which knows their groups and the file's access lists.  A name
// refused leaves the system's word for it in errno: a link as an open that
// does not follow links finds it (ELOOP), a directory EISDIR, anything else
// that is no regular file EPERM, a file that may not be written EACCES.
int judge(int dir, const char* name, struct stat& st)
{
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? absent : refused;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EPERM;
        return refused;
    }
    static const uid_t self = geteuid();
    bool writable = (st.st_mode & 0222) != 0;
    if (writable && self != 0)
        writable = st.st_uid == self ? (st.st_mode & S_IWUSR) != 0 : faccessat(dir, name, W_OK, AT_EACCESS) == 0;
    if (!writable)
        errno = EACCES;
    return writable ? replaceable : refused;
}

// Whether error, from the link that gives a finished unnamed file its name
// when that name was never looked at, is one that opening a new file at the
// name would have met: the name is then refused as at a first look, and the
// file's lines are not printed.  These are the errors of the name and of
// the directory that is to hold it: a name longer than the file system
// allows (ENAMETOOLONG), a directory removed meanwhile (ENOENT), one that no
// longer lets the process add names (EACCES, EPERM: its permissions, or an
// immutable flag, changed since the file was made there), a file system
// remounted read-only (EROFS), no room or no quota left for the entry
// itself (ENOSPC, EDQUOT), the directory unreadable (EIO) or the kernel out
// of memory while it looks the name up (ENOMEM); ENOTDIR and ELOOP cannot
// come from a single name in a directory already open, but would mean the
// same, and a link never answers EISDIR (a directory at the name is EEXIST).
// EEXIST is not among them: the name is then judged for what stands there,
// and a name freed again meanwhile is linked once more.  Nor are the errors of the file being linked, which an open at the
// name would never meet: too many links to it (EMLINK), a link across file
// systems (EXDEV), and a bad descriptor or flag (EBADF, EINVAL).
bool refusesname(int error)
{
    switch (error) {
    case ENAMETOOLONG:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENOMEM: return true;
    default: return false;
    }
}

// The temporary names are short and of one shape whatever the output is
// called, so they always fit the system's limit on names: the process id
// keeps concurrent runs apart, the counter the files of one run.
void nexttempname(char (&name)[48])
{
    static const unsigned long process = plat::processid();
    static unsigned counter = 0;
    std::snprintf(name, sizeof name, ".conv%lu-%u.tmp", process, counter++);
}

// Gives the unnamed file fd the name in dir; fails with EEXIST when the name
// is taken, never replacing anything.  Through the descriptor itself or
// through the file's entry in /proc, as the probe decided.  Where it could
// not decide (an error that says nothing), both are tried, and the one that works is remembered: the
// descriptor's refusal (ENOENT, EPERM) followed by a link through /proc in
// the same directory means the kernel refuses the first.
bool linkunnamed(int fd, int dir, const char* name)
{
    using fsabilities::naming;
    naming way = fsabilities::unnamednaming(dir);
    if (way != naming::proc) {
        if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) {
            if (way == naming::unknown)
                fsabilities::learnnaming(naming::descriptor);
            return true;
        }
        if (way == naming::descriptor || (errno != ENOENT && errno != EPERM))
            return false;
    }
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, link, dir, name, AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (way == naming::unknown)
        fsabilities::learnnaming(naming::proc);
    return true;
}

// The stream's writes, straight to the descriptor.  The stream is made with
// fopencookie rather than fdopen, which asks the system for the
// descriptor's flags: one call less for every PNG.
ssize_t writeout(void* cookie, const char* data, std::size_t size)
{
    int fd = *static_cast<const int*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Gives a new file a temporary name in dir with make(name), which fails with
// EEXIST when the name is taken, and registers it, with the handled signals
// waiting so that none can fall between the two.  False when no name could
// be made or registered; no name is left then.
template <typename Make>
bool registertemp(int dir, char (&temp)[48], Make make)
{
    tempregistry::blocked quiet;
    for (int attempt = 0; attempt < 100; ++attempt) {
        nexttempname(temp);
        if (make(temp)) {
            if (tempregistry::arm(dir, temp))
                return true;
            unlinkat(dir, temp, 0);
            break;
        }
        if (errno != EEXIST)
            break;
    }
    temp[0] = '\0';
    return false;
}

}  // namespace

bool outputfile::open(const char* path) noexcept { return open(path, false); }

bool outputfile::openlinkfirst(const char* path) noexcept { return open(path, true); }

bool outputfile::open(const char* path, bool linkfirst) noexcept
{
    discard();
    refusedfirst_ = false;
    changed_ = false;
    if (!where_.find(path))
        return false;
    // Only an unnamed file can try its name first: a named temporary file
    // is made with the permissions the name's present holder allows.
    if (linkfirst && !testseam::namedtemp && !fsabilities::lacks(where_.dir(), fsabilities::way::unnamed))
        first_ = unjudged;
    else
        first_ = judge(where_.dir(), where_.name(), stat_);
    if (newonly_ && first_ == replaceable) {
        first_ = refused;
        errno = EEXIST;
    }
    if (first_ == refused || !create()) {
        refusedfirst_ = first_ == refused;
        const int error = errno;  // the reason, for the caller's line
        discard();
        errno = error;
        return false;
    }
    return true;
}

bool outputfile::refusedfirst() noexcept
{
    if (first_ == unjudged && where_.name()) {
        first_ = judge(where_.dir(), where_.name(), stat_);
        refusedfirst_ = first_ == refused;
    }
    return refusedfirst_;
}

// An unnamed file where the file system has them and this process can name
// them; else a named temporary file.  A file meant to replace another is
// readable by its owner alone until it takes the old file's permissions.
bool outputfile::create()
{
    using fsabilities::way;
    int dir = where_.dir();
    int fd = -1;
    if (!testseam::namedtemp && !fsabilities::lacks(dir, way::unnamed)) {
        // A file that is to replace another is made with the old file's
        // permission bits, so that they need not be set again.
        made_ = (first_ == replaceable ? stat_.st_mode & 0777 : 0666) & limit_;
        fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, made_);
        if (fd < 0) {
            if (!fsabilities::meanscannot(way::unnamed, errno))
                return false;
            fsabilities::cannot(dir, way::unnamed);
        } else if (fsabilities::unnamednaming(dir) == fsabilities::naming::none) {
            close(fd);
            fd = -1;
        }
    }
    unnamed_ = fd >= 0;
    if (!unnamed_ && first_ == unjudged) {
        first_ = judge(dir, where_.name(), stat_);
        if (first_ == refused)
            return false;
    }
    if (unnamed_) {
        fd_ = fd;
        testseam::reach("created", where_.name());
    } else if (!createnamed(dir, (first_ == replaceable ? 0600 : 0666) & limit_)) {
        return false;
    }
    std::FILE* file = fopencookie(&fd_, "w", cookie_io_functions_t{nullptr, writeout, nullptr, nullptr});
    if (!file)
        return false;
    std::setvbuf(file, buffer_, _IOFBF, sizeof buffer_);
    file_ = filehold(file);
    created_ = true;
    return true;
}

// A named temporary file, created and registered with the handled signals
// waiting, so that no signal falls between the two.  Never in a directory
// whose names cannot be removed: the file could not be taken away again.
bool outputfile::createnamed(int dir, mode_t mode)
{
    if (!fsabilities::removalallowed(dir, where_.removalmemory()))
        return false;
    int fd = -1;
    if (!registertemp(dir, temp_, [&](const char* name) {
            fd = openat(dir, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
            if (fd >= 0)
                testseam::reach("created", where_.name());
            return fd >= 0;
        })) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    fd_ = fd;
    private_ = (mode & 0077) == 0;
    made_ = mode;
    return true;
}

bool outputfile::commit() noexcept
{
    if (!created_)
        return false;
    // The data go out before the file takes its name; it is closed after,
    // for an unnamed file is named through its descriptor.  A close that
    // fails then changes nothing: every byte was handed over by the flush.
    if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) {
        discard();
        return false;
    }
    testseam::reach("name", where_.name());
    if (!place()) {
        discard();
        return false;
    }
    created_ = false;
    discard();
    return true;
}

// What stands at the name is judged again where the first judgement may be
// out of date: a name taken since it was found free, and always before a
// file is replaced (its status is then the latest).
bool outputfile::place()
{
    struct stat now = stat_;
    int standing = first_;
    bool fresh = false;
    for (int round = 0; round < 8; ++round) {
        if (standing == refused)
            return false;
        // The file to be replaced is gone: nothing is put in its place.
        if (expected_.known && standing == absent) {
            changed_ = true;
            return false;
        }
        if (standing == absent || standing == unjudged) {
            if (takefree())
                return true;
            if (errno != EEXIST) {
                // The link was the first look at the name.
                if (standing == unjudged && refusesname(errno)) {
                    first_ = refused;
                    refusedfirst_ = true;
                }
                return false;
            }
        } else if (fresh) {
            if (!sameas(now, true)) {
                changed_ = true;
                return false;
            }
            return replace(now);
        }
        const bool firstlook = standing == unjudged;
        standing = judge(where_.dir(), where_.name(), now);
        if (newonly_ && standing == replaceable)
            standing = refused;
        if (firstlook) {
            first_ = standing;
            refusedfirst_ = standing == refused;
        }
        fresh = true;
    }
    return false;
}

// Takes a free name, failing with EEXIST when it is no longer free.  A
// named temporary file tries the ways the file system may have, in order,
// and remembers which it has not: a rename that refuses to replace, a link
// (the temporary name then removed), and last a rename onto the name judged
// free just before.
bool outputfile::takefree()
{
    using fsabilities::way;
    int dir = where_.dir();
    if (unnamed_)
        return linkunnamed(fd_, dir, where_.name());
    if (!fsabilities::lacks(dir, way::noreplace)) {
        if (renameat2(dir, temp_, dir, where_.name(), RENAME_NOREPLACE) == 0) {
            tempregistry::disarm();
            temp_[0] = '\0';
            return true;
        }
        if (!fsabilities::meanscannot(way::noreplace, errno))
            return false;
        fsabilities::cannot(dir, way::noreplace);
    }
    if (!fsabilities::lacks(dir, way::link)) {
        if (linkat(dir, temp_, dir, where_.name(), 0) == 0) {
            removetemp();
            return true;
        }
        if (!fsabilities::meanscannot(way::link, errno))
            return false;
        fsabilities::cannot(dir, way::link);
    }
    struct stat now;
    if (judge(dir, where_.name(), now) != absent) {
        errno = EEXIST;
        return false;
    }
    if (renameat(dir, temp_, dir, where_.name()) != 0)
        return false;
    tempregistry::disarm();
    temp_[0] = '\0';
    return true;
}

// Replaces the file old at the name in one step.  An unnamed file first
// takes a temporary name of its own (a rename needs one), registered like
// any temporary file; should the replace fail, it is removed again.  No
// temporary name is made in a directory that would not let it be removed.
bool outputfile::replace(const struct stat& old)
{
    using fsabilities::way;
    int dir = where_.dir();
    if (!unnamed_ && !narrowerthan(old))
        return false;
    if (!keep(old))
        return false;
    // A named temporary file was made only where names may be removed.
    if (unnamed_ && !fsabilities::removalallowed(dir, where_.removalmemory()))
        return false;
    if (guarded() && !mayremove(old))
        return false;
    if (unnamed_ && !nametemp())
        return false;
    testseam::reach("replace", where_.name());
    if (guarded()) {
        if (!testseam::noexchange && !fsabilities::lacks(dir, way::exchange)) {
            int placed = exchange(old);
            if (placed >= 0)
                return placed > 0;
        }
        return renameover(old);
    }
    if (renameat(dir, temp_, dir, where_.name()) != 0)
        return false;
    tempregistry::disarm();
    temp_[0] = '\0';
    return true;
}

// Gives the unnamed file a temporary name.  The name is registered before
// the link makes it, so no signal can fall between the two without the name
// being removed; removing a name not made yet does no harm.  A name that
// is taken already is one of this process id's temporary files.
bool outputfile::nametemp()
{
    int dir = where_.dir();
    for (int attempt = 0; attempt < 100; ++attempt) {
        nexttempname(temp_);
        if (!tempregistry::arm(dir, temp_))
            break;
        if (linkunnamed(fd_, dir, temp_)) {
            unnamed_ = false;
            return true;
        }
        int error = errno;
        tempregistry::disarm();
        if (error != EEXIST)
            break;
    }
    temp_[0] = '\0';
    return false;
}

// In a folder with the sticky bit, only the owner of a file or of the
// folder may take a name away from it: the old file's name, which comes
// out under a temporary name or is linked to one on its way to the
// backup, could then never be removed or renamed.  Refused before any
// name is made.  (Root may; other privileges are not looked for.)
bool outputfile::mayremove(const struct stat& old) const
{
    static const uid_t self = geteuid();
    if (self == 0 || old.st_uid == self)
        return true;
    struct stat folder;
    if (fstat(where_.dir(), &folder) != 0)
        return false;
    return !(folder.st_mode & S_ISVTX) || folder.st_uid == self;
}

// Puts the new file, under its temporary name, in place by exchanging it
// with the name: whatever stood there at that instant comes out under the
// temporary name, and is checked to be the very file to be replaced.  When
// it is not (a file saved at the name a moment before), or its backup
// cannot be made, the two are exchanged back and the new file removed.
// Then the old file is removed, or takes the backup's name.  1 when the new
// file is in place; 0 when it is not, the name holding what it held; -1
// when the file system cannot exchange names, nothing done.
int outputfile::exchange(const struct stat& old)
{
    using fsabilities::way;
    int dir = where_.dir();
    // From the exchange on, the temporary name may be the only name of the
    // old file, which a backup is to keep: no handler may remove it.
    tempregistry::blocked quiet;
    if (!stillold(old))
        return 0;
    if (renameat2(dir, temp_, dir, where_.name(), RENAME_EXCHANGE) != 0) {
        if (!fsabilities::meanscannot(way::exchange, errno))
            return 0;
        fsabilities::cannot(dir, way::exchange);
        return -1;
    }
    testseam::reach("replaced", where_.name());
    struct stat out;
    const bool looked = fstatat(dir, temp_, &out, AT_SYMLINK_NOFOLLOW) == 0;
    const bool same = looked && out.st_dev == old.st_dev && out.st_ino == old.st_ino && sameas(out);
    if (same && (backup_ == backups::none || keepold(temp_))) {
        removetemp();
        return 1;
    }
    changed_ = looked && !same;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (renameat2(dir, temp_, dir, where_.name(), RENAME_EXCHANGE) == 0) {
            // The new file came back, unless someone put yet another file
            // at the name meanwhile: that one is not removed.
            if (isours(temp_)) {
                removetemp();
            } else {
                tempregistry::disarm();
                temp_[0] = '\0';
            }
            return 0;
        }
        // The new file stays in place: the old one goes where it would have
        // (also one that could not be looked at: as a backup it costs no one
        // a file).
        if ((same || !looked) && backup_ != backups::none && keepold(temp_)) {
            removetemp();
            return 1;
        }
        // Without a backup, one that could not be looked at is taken for
        // what it almost surely is, the file the name held a moment before,
        // rather than left under a name no one chose.
        if (!looked && backup_ == backups::none) {
            removetemp();
            return 1;
        }
    }
    // Neither: what came out keeps the temporary name, never removed.
    tempregistry::disarm();
    temp_[0] = '\0';
    return 0;
}

// Where names cannot be exchanged: the new file is renamed over the name,
// which was last looked at just before.  A backup is first made a second
// name of the file at the name, checked to be the file to be replaced, and
// takes the backup's name once the new file is in place; should it not
// take it, the old file is renamed back.
bool outputfile::renameover(const struct stat& old)
{
    int dir = where_.dir();
    tempregistry::blocked quiet;
    if (!stillold(old))
        return false;
    char kept[48] = "";
    if (backup_ != backups::none) {
        for (int attempt = 0; attempt < 100 && !kept[0]; ++attempt) {
            nexttempname(kept);
            if (linkat(dir, where_.name(), dir, kept, 0) != 0) {
                kept[0] = '\0';
                if (errno != EEXIST)
                    return false;
            }
        }
        if (!kept[0])
            return false;
        testseam::reach("replaced", where_.name());
        struct stat st;
        const bool looked = fstatat(dir, kept, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!looked || st.st_dev != old.st_dev || st.st_ino != old.st_ino || !sameas(st)) {
            changed_ = looked;
            unlinkat(dir, kept, 0);
            return false;
        }
        // The name once more, just before the rename that cannot be undone:
        // a file saved at it since the second name was made stays.
        struct stat now;
        if (fstatat(dir, where_.name(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != old.st_dev ||
            now.st_ino != old.st_ino) {
            changed_ = true;
            unlinkat(dir, kept, 0);
            return false;
        }
    }
    if (renameat(dir, temp_, dir, where_.name()) != 0) {
        if (kept[0])
            unlinkat(dir, kept, 0);
        return false;
    }
    tempregistry::disarm();
    temp_[0] = '\0';
    if (!kept[0])
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (keepold(kept)) {
            // Gone by the rename, or a second name of the backup still.
            unlinkat(dir, kept, 0);
            return true;
        }
        if (renameat(dir, kept, dir, where_.name()) == 0)
            return false;
    }
    return false;
}

// Whether name in the folder is the new file.  When either cannot be looked
// at, it is taken to be: it was the new file a moment before.
bool outputfile::isours(const char* name) const
{
    struct stat mine;
    struct stat st;
    if (fstat(fd_, &mine) != 0 || fstatat(where_.dir(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    return st.st_dev == mine.st_dev && st.st_ino == mine.st_ino;
}

// Gives the old file, standing at from in the folder, its backup's name:
// "<name>~" renamed over whatever stands there (when that is the old file
// already, a further name of it, the rename does nothing and from stays
// for the caller to remove), or the next numbered name that is free.
bool outputfile::keepold(const char* from) const
{
    using fsabilities::way;
    int dir = where_.dir();
    backupchoice choice;
    if (!choosebackup(dir, where_.name(), backup_, choice))
        return false;
    if (!choice.numbered)
        return renameat(dir, from, dir, choice.name.c_str()) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const char* to = choice.name.c_str();
        if (!fsabilities::lacks(dir, way::noreplace)) {
            if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
                return true;
            if (fsabilities::meanscannot(way::noreplace, errno))
                fsabilities::cannot(dir, way::noreplace);
            else if (errno != EEXIST)
                return false;
        }
        if (fsabilities::lacks(dir, way::noreplace)) {
            // A link, which never replaces; from is removed by the caller.
            if (linkat(dir, from, dir, to, 0) == 0)
                return true;
            if (errno != EEXIST)
                return false;
        }
        if (!nextbackup(where_.name(), choice))
            return false;
    }
    return false;
}

// Whether the file st is the one the new file is to replace, when one was
// named (replacesonly); with changetime, its status unchanged too (a write
// whose modification time was set back), which only holds until the file
// is given another name.
bool outputfile::sameas(const struct stat& st, bool changetime) const
{
    if (!expected_.known)
        return true;
    return st.st_dev == expected_.device && st.st_ino == expected_.inode &&
           static_cast<std::uint64_t>(st.st_size) == expected_.size && st.st_mtim.tv_sec == expected_.seconds &&
           st.st_mtim.tv_nsec == expected_.nanoseconds &&
           (!changetime ||
            (st.st_ctim.tv_sec == expected_.changeseconds && st.st_ctim.tv_nsec == expected_.changenanoseconds));
}

// The last look at the name before the file old is taken away from it:
// still old, and unchanged since it was read.  changedmeanwhile() tells
// when it is not.
bool outputfile::stillold(const struct stat& old)
{
    struct stat now;
    if (fstatat(where_.dir(), where_.name(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != old.st_dev ||
        now.st_ino != old.st_ino || !sameas(now, true)) {
        changed_ = true;
        return false;
    }
    return true;
}

// A named temporary file made for a free name has the permissions of any
// new file from the start.  Should a file with narrower ones take the name
// meanwhile, someone who may not read that file may have opened this one:
// it does not replace it.
bool outputfile::narrowerthan(const struct stat& old) const
{
    if (private_)
        return true;
    struct stat mine;
    if (fstat(fd_, &mine) != 0 || (mine.st_mode & 0777 & ~old.st_mode) != 0)
        return false;
    return flistxattr(fd_, nullptr, 0) == 0 || fgetxattr(fd_, "system.posix_acl_access", nullptr, 0) < 0;
}

// The new file takes the permission bits of the file it replaces, its
// access list and extended attributes, and its owner and group where the
// process may set them (otherwise it stays the runner's).  A private file
// stays private: should the bits or the access list not be set, the file
// is not put in place.
bool outputfile::keep(const struct stat& old) const
{
    static const uid_t uid = geteuid();
    static const gid_t gid = getegid();
    // A file made from a source is given to the old file's owner only
    // where that owner is the source's: no one else learns its content.
    const bool giveaway = !limited_ || old.st_uid == sourceowner_;
    if (giveaway && (old.st_uid != uid || old.st_gid != gid) && fchown(fd_, old.st_uid, old.st_gid) != 0)
        (void)!fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    bool plain = false;
    if (!copyattributes(where_.dir(), where_.name(), fd_, plain))
        return false;
    // Without access lists the bits are those the file was made with, less
    // the umask; the call is saved when they are the old file's already.
    static const mode_t umasked = [] {
        mode_t mask = umask(0);
        umask(mask);
        return mask;
    }();
    const mode_t bits = old.st_mode & 0777 & limit_;
    if (plain && (made_ & ~umasked) == bits)
        return true;
    return fchmod(fd_, bits) == 0;
}
void outputfile::removetemp() noexcept
{
    if (!temp_[0])
        return;
    // A failed removal is tried once more at once; should that fail too, the
    // file stays registered and the next output or the exit handler tries
    // again.
    int dir = where_.dir();
    if (unlinkat(dir, temp_, 0) == 0 || unlinkat(dir, temp_, 0) == 0 || errno == ENOENT)
        tempregistry::disarm();
    else
        tempregistry::retain();
    temp_[0] = '\0';
}

// The stream goes first, then the descriptor under it, which the stream
// does not own.
void outputfile::discard() noexcept
{
    file_.close();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    removetemp();
    created_ = false;
    unnamed_ = false;
    private_ = false;
    where_.clear();
}
