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
#include <sys/stat.h>
#include <unistd.h>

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

bool guardstdio() { return true; }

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

bool listing::open(const listing*, const char* name, const char* searchtext, findentry& first)
{
    close();
    if (name)
        testseam::reach("enter", name);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(searchtext, &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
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
    if (!FindNextFileA(static_cast<HANDLE>(handle_), &data))
        return false;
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
// when what was opened is a regular file; the flag is cleared again so that
// reads behave as usual.
std::FILE* openinput(const char* path)
{
    testseam::reach("open", path);
    location where;
    if (!where.find(path))
        return nullptr;
    int fd = openat(where.dir(), where.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

bool guardstdio()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, which is fd: those below are open.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            return false;
        }
    }
    return true;
}

unsigned long processid() { return static_cast<unsigned long>(getpid()); }

bool listing::open(const listing* parent, const char* name, const char* searchtext, findentry& first)
{
    close();
    int fd;
    if (parent) {
        // Opened through the parent and never through a link: a directory
        // swapped for a link since it was listed is not entered.
        testseam::reach("enter", name);
        fd = openat(parent->descriptor(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        // The start directory is the one the user named, a link to one
        // included.  Its search text is "<dir>\*".
        std::size_t length = std::strlen(searchtext);
        if (length < 2 || searchtext[length - 1] != '*' || searchtext[length - 2] != '\\')
            return false;
        try {
            std::string dir = nativepath(std::string(searchtext, length - 2).c_str());
            fd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } catch (const std::bad_alloc&) {
            return false;  // a directory that cannot be listed for want of memory is skipped
        }
    }
    if (fd < 0)
        return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    handle_ = d;
    if (!fetch(first)) {
        close();
        return false;
    }
    testseam::reach("listed", searchtext);
    return true;
}

bool listing::next(findentry& entry) { return handle_ && fetch(entry); }

// Entries whose names hold a backslash are passed over: the tools compose
// their paths with backslashes, so such a name would read as a path of
// several steps ("q\..\..") and lead out of the tree.
bool listing::fetch(findentry& entry)
{
    struct dirent* e;
    do {
        e = readdir(static_cast<DIR*>(handle_));
        if (!e)
            return false;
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
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entrykind::other;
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
    if (handle_)
        closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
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

}  // namespace plat
