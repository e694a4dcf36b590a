#include "platform.h"

#include <cerrno>
#include <cstring>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plat {

#ifdef _WIN32

std::string nativepath(const char* path) { return path; }

outputname checkoutput(const char* native)
{
    DWORD attributes = GetFileAttributesA(native);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? outputname::absent
                                                                              : outputname::refused;
    }
    constexpr DWORD notafile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    return attributes & notafile ? outputname::refused : outputname::replaceable;
}

std::FILE* createnew(const char* native)
{
    int fd = _open(native, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "w+b");
    if (!file) {
        _close(fd);
        DeleteFileA(native);
    }
    return file;
}

bool replacefile(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

bool unlinkfile(const char* native) { return DeleteFileA(native) != 0; }

unsigned long processid() { return GetCurrentProcessId(); }

namespace {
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
    entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? entrykind::directory : entrykind::file;
}
}  // namespace

bool listing::open(const char* searchtext, findentry& first)
{
    close();
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(searchtext, &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    fill(data, name_, first);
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

#else

std::string nativepath(const char* path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

outputname checkoutput(const char* native)
{
    struct stat st;
    if (lstat(native, &st) != 0)
        return errno == ENOENT ? outputname::absent : outputname::refused;
    if (!S_ISREG(st.st_mode))
        return outputname::refused;
    // A file without any write permission is read-only for everyone, the
    // superuser included, whom access() would let through.
    if ((st.st_mode & 0222) == 0 || access(native, W_OK) != 0)
        return outputname::refused;
    return outputname::replaceable;
}

std::FILE* createnew(const char* native)
{
    // "x" adds O_EXCL, which also refuses a link standing at the name; "e"
    // keeps the file from any program the tool might start.
    return std::fopen(native, "w+bxe");
}

bool replacefile(const char* from, const char* to) { return rename(from, to) == 0; }

bool unlinkfile(const char* native) { return unlink(native) == 0; }

unsigned long processid() { return static_cast<unsigned long>(getpid()); }

bool listing::open(const char* searchtext, findentry& first)
{
    close();
    // The search text is "<dir>\*": list <dir> and let the caller select.
    std::size_t length = std::strlen(searchtext);
    if (length < 2 || searchtext[length - 1] != '*' || searchtext[length - 2] != '\\')
        return false;
    try {
        std::string dir(searchtext, length - 2);
        dir_ = nativepath(dir.c_str());
    } catch (const std::bad_alloc&) {
        return false;  // a directory that cannot be listed for want of memory is skipped
    }
    DIR* d = opendir(dir_.empty() ? "/" : dir_.c_str());
    if (!d)
        return false;
    handle_ = d;
    if (!fetch(first)) {
        close();
        return false;
    }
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
    entry.kind = kindof(*e);
    return true;
}

// A directory is a directory entry itself, never one reached through a link:
// a link to a directory could lead the walk around in a cycle.  A file is a
// regular file, directly or through a link, or a dangling link (which then
// fails to open like any missing file).  Everything else, FIFOs included,
// is neither and is skipped by the walk, and so is an entry that cannot be
// examined for want of memory.
entrykind listing::kindof(const struct dirent& e) const
{
#ifdef DT_DIR
    // Most file systems say what the entry is; no extra call is needed then.
    if (e.d_type == DT_DIR)
        return entrykind::directory;
    if (e.d_type == DT_REG)
        return entrykind::file;
#endif
    std::string full;
    try {
        full = dir_.empty() ? std::string("/") : dir_ + "/";
        full += e.d_name;
    } catch (const std::bad_alloc&) {
        return entrykind::other;
    }
    struct stat st;
    if (lstat(full.c_str(), &st) != 0)
        return entrykind::other;
    if (S_ISDIR(st.st_mode))
        return entrykind::directory;
    if (S_ISREG(st.st_mode))
        return entrykind::file;
    if (!S_ISLNK(st.st_mode))
        return entrykind::other;
    struct stat target;
    if (stat(full.c_str(), &target) != 0)
        return entrykind::file;  // dangling: reported when it fails to open
    return S_ISREG(target.st_mode) ? entrykind::file : entrykind::other;
}

void listing::close()
{
    if (handle_)
        closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
}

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
