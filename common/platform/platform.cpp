#include "platform.h"

#include <cerrno>
#include <cstring>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "dirscope.h"
#endif

#include "testseam.h"

namespace plat {

#ifdef _WIN32

std::string nativepath(const char* path) { return path; }

std::FILE* openinput(const char* path)
{
    testseam::reach("open", path);
    return std::fopen(path, "rb");
}

std::FILE* openinputnolink(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        errno = ELOOP;
        return nullptr;
    }
    return openinput(path);
}

bool guardstdio() { return true; }

unsigned long raisedescriptorlimit(unsigned long wanted) { return wanted; }

unsigned long processid() { return GetCurrentProcessId(); }

namespace {
// A directory that is a reparse point (a junction or a directory link) is
// passed over like any entry that is neither file nor directory: it could
// lead the walk around in a cycle or out of the tree.
void fill(const WIN32_FIND_DATAA& data, std::string& storage, findentry& entry)
{
    try {
        storage = data.cFileName;
    } catch (const std::bad_alloc&) {
        // Passed over like any entry that is neither file nor directory.
        entry.name = "";
        entry.kind = entrykind::other;
        return;
    }
    entry.name = storage.c_str();
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        entry.kind = entrykind::file;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        entry.kind = entrykind::other;
    else
        entry.kind = entrykind::directory;
}
}  // namespace

bool listing::open(listing*, const char* name, const char* searchtext, findentry& first)
{
    close();
    broken_ = false;
    if (name)
        testseam::reach("enter", name);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(searchtext, &data);
    if (h == INVALID_HANDLE_VALUE) {
        broken_ = true;
        return false;
    }
    handle_ = h;
    fill(data, name_, first);
    testseam::reach("listed", searchtext);
    return true;
}

bool listing::next(findentry& entry)
{
    if (!handle_)
        return false;
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(static_cast<HANDLE>(handle_), &data)) {
        if (GetLastError() != ERROR_NO_MORE_FILES)
            broken_ = true;
        return false;
    }
    fill(data, name_, entry);
    return true;
}

void listing::close()
{
    if (handle_)
        FindClose(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

int listing::descriptor() const { return -1; }

void listing::suspend() {}

bool listing::resume() { return handle_ != nullptr; }

listing* listing::farthestheld() { return nullptr; }

int listing::held() { return 0; }

#else

std::string nativepath(const char* path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

// Opened without blocking (a FIFO would wait for a writer), then taken only
// when what was opened is a regular file that has something to read: an
// ordinary file always has, while one whose reads would wait (/proc/kmsg
// with nothing new) says so when asked.  The flag stays, so that such a
// file that runs dry later fails to read instead of making the run wait.
// flags adds O_NOFOLLOW, for a name that must not be a link.
namespace {

// The descriptor of what openregular takes, or -1 with errno set; size
// receives the file's size as it was opened.
int openregularfd(const char* path, int flags, long long& size)
{
    testseam::reach("open", path);
    location where;
    if (!where.findtoopen(path))
        return -1;
    int fd = openat(where.dir(), where.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0)
        return -1;
    // What is refused leaves a reason in errno for the caller's line: a
    // directory EISDIR, anything else that is no regular file EPERM, a file
    // whose reads would wait EAGAIN.  Only a file that claims no size can
    // be such a queue: an ordinary file of some size is always readable.
    struct stat st;
    struct pollfd readable {fd, POLLIN, 0};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EPERM;
    else if (st.st_size == 0 && poll(&readable, 1, 0) != 1)
        error = EAGAIN;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    size = st.st_size;
    return fd;
}

std::FILE* openregular(const char* path, int flags)
{
    long long size = 0;
    int fd = openregularfd(path, flags, size);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

}  // namespace

std::FILE* openinput(const char* path) { return openregular(path, 0); }

std::FILE* openinputnolink(const char* path) { return openregular(path, O_NOFOLLOW); }

int openinputnolinkfd(const char* path, long long& size) { return openregularfd(path, O_NOFOLLOW, size); }

bool guardstdio()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, which is fd: those below are open.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            int error = opened < 0 ? errno : EBADF;
            if (opened >= 0)
                ::close(opened);
            // Written straight to descriptor 2 when it is open (it is fd
            // itself when fd is 2, and then closed): the stream is not used.
            if (fd < 2 && fcntl(2, F_GETFD) != -1) {
                char line[200];
                int length = std::snprintf(line, sizeof line,
                                           "cannot open /dev/null in place of closed descriptor %d (%s): stopped\n",
                                           fd, std::strerror(error));
                if (length > 0)
                    (void)!write(2, line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
            }
            return false;
        }
    }
    return true;
}

unsigned long raisedescriptorlimit(unsigned long wanted)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 20;  // the least POSIX allows
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<unsigned long>(limit.rlim_cur);
}

unsigned long processid() { return static_cast<unsigned long>(getpid()); }

namespace {
int heldcount = 0;

// The start directory's text from its search text "<dir>\*", opened by name.
int openstart(const char* searchtext)
{
    std::size_t length = std::strlen(searchtext);
    if (length < 2 || searchtext[length - 1] != '*' || searchtext[length - 2] != '\\')
        return -1;
    try {
        std::string dir = nativepath(std::string(searchtext, length - 2).c_str());
        return ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } catch (const std::bad_alloc&) {
        return -1;  // a directory that cannot be listed for want of memory is skipped
    }
}
}  // namespace

bool listing::open(listing* parent, const char* name, const char* searchtext, findentry& first)
{
    close();
    broken_ = true;  // until the first entry is had
    int fd;
    if (parent) {
        // Opened through the parent and never through a link: a directory
        // swapped for a link since it was listed is not entered.
        testseam::reach("enter", name);
        fd = openat(parent->descriptor(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        // The start directory is the one the user named, a link to one
        // included.
        fd = openstart(searchtext);
    }
    if (fd < 0)
        return false;
    struct stat st;
    DIR* d = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    handle_ = d;
    ++heldcount;
    parent_ = parent;
    entryname_ = name;
    search_ = searchtext;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    removal_ = 0;
    broken_ = false;
    if (!fetch(first)) {
        broken_ = true;
        close();
        return false;
    }
    testseam::reach("listed", searchtext);
    return true;
}

void listing::suspend()
{
    if (!handle_)
        return;
    position_ = telldir(static_cast<DIR*>(handle_));
    closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
    --heldcount;
    suspended_ = true;
}

// A new descriptor of this directory, opened again from its parent the way
// it was first opened, and only if it is the same directory still.
int listing::reopen() const
{
    int fd;
    if (!parent_) {
        fd = openstart(search_);
    } else {
        bool borrowed = parent_->handle_ != nullptr;
        int parentfd = borrowed ? parent_->descriptor() : parent_->reopen();
        if (parentfd < 0)
            return -1;
        fd = openat(parentfd, entryname_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (!borrowed)
            ::close(parentfd);
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool listing::resume()
{
    if (handle_ || !suspended_)
        return handle_ != nullptr;
    int fd = reopen();
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        broken_ = true;
        return false;
    }
    handle_ = d;
    ++heldcount;
    suspended_ = false;
    seekdir(d, position_);
    return true;
}

listing* listing::farthestheld()
{
    listing* found = nullptr;
    for (listing* up = this; up; up = up->parent_)
        if (up->handle_)
            found = up;
    return found;
}

int listing::held() { return heldcount; }

bool listing::next(findentry& entry) { return handle_ && fetch(entry); }

// Entries whose names hold a backslash are passed over: the tools compose
// their paths with backslashes, so such a name would read as a path of
// several steps ("q\..\..") and lead out of the tree.
bool listing::fetch(findentry& entry)
{
    struct dirent* e;
    do {
        errno = 0;
        e = readdir(static_cast<DIR*>(handle_));
        if (!e) {
            // An entry whose kind could not be learnt has marked the
            // listing broken already: the end of the listing keeps that.
            if (errno != 0)
                broken_ = true;
            return false;
        }
    } while (std::strchr(e->d_name, '\\'));
    entry.name = e->d_name;
#ifdef DT_UNKNOWN
    entry.kind = kindof(e->d_name, e->d_type);
#else
    entry.kind = kindof(e->d_name, 0);
#endif
    return true;
}

// A directory is a directory entry itself, never one reached through a link:
// a link to a directory could lead the walk around in a cycle.  A file is a
// regular file, directly or through a link, or a dangling link (which then
// fails to open like any missing file).  Everything else, FIFOs included,
// is neither and is skipped by the walk.
entrykind listing::kindof(const char* name, unsigned char type) const
{
#ifdef DT_DIR
    // Most file systems say what the entry is; no extra call is needed then.
    if (type == DT_DIR)
        return entrykind::directory;
    if (type == DT_REG)
        return entrykind::file;
#endif
    (void)type;
    int dir = descriptor();
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry removed meanwhile is gone; any other failure hides it.
        broken_ = broken_ || errno != ENOENT;
        return entrykind::other;
    }
    if (S_ISDIR(st.st_mode))
        return entrykind::directory;
    if (S_ISREG(st.st_mode))
        return entrykind::file;
    if (!S_ISLNK(st.st_mode))
        return entrykind::other;
    struct stat target;
    if (fstatat(dir, name, &target, 0) != 0)
        return entrykind::file;  // dangling: reported when it fails to open
    return S_ISREG(target.st_mode) ? entrykind::file : entrykind::other;
}

void listing::close()
{
    if (handle_) {
        closedir(static_cast<DIR*>(handle_));
        --heldcount;
    }
    handle_ = nullptr;
    suspended_ = false;
}

int listing::descriptor() const { return handle_ ? dirfd(static_cast<DIR*>(handle_)) : -1; }

#endif

std::FILE* openfile(const char* path, const char* mode) { return std::fopen(nativepath(path).c_str(), mode); }

void keepheap()
{
#ifdef __GLIBC__
    // Each PNG frees the compressor state (a few hundred KiB) at the top of
    // the heap; with the default trim threshold of 128 KiB it goes back to
    // the system and the next PNG faults it in again.  A few MiB of slack
    // ends that churn at no real cost in memory.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

void keepfreedmemory()
{
#ifdef __GLIBC__
    // By default a block of 128 KiB or more is mapped apart and unmapped
    // when freed (the threshold grows with what is freed only until a
    // setting is made).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace plat
