#include "platform.h"

#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plat {

#ifdef _WIN32

std::string nativepath(const char* path) { return path; }

void removefile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        DeleteFileA(path);
}

namespace {
void fill(const WIN32_FIND_DATAA& data, std::string& storage, findentry& entry)
{
    storage = data.cFileName;
    entry.name = storage.c_str();
    entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? entrykind::directory
                                                                     : entrykind::file;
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

void removefile(const char* path)
{
    std::string native = nativepath(path);
    struct stat st;
    if (lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        unlink(native.c_str());
}

bool listing::open(const char* searchtext, findentry& first)
{
    close();
    // The search text is "<dir>\*": list <dir> and let the caller select.
    std::size_t length = std::strlen(searchtext);
    if (length < 2 || searchtext[length - 1] != '*' || searchtext[length - 2] != '\\')
        return false;
    std::string dir(searchtext, length - 2);
    dir_ = nativepath(dir.c_str());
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

// A directory is a directory entry itself, never one reached through a link:
// a link to a directory could lead the walk around in a cycle.  A file is a
// regular file, directly or through a link, or a dangling link (which then
// fails to open like any missing file).  Everything else, FIFOs included,
// is neither and is skipped by the walk.
bool listing::fetch(findentry& entry)
{
    struct dirent* e = readdir(static_cast<DIR*>(handle_));
    if (!e)
        return false;
    entry.name = e->d_name;
    std::string full = dir_.empty() ? std::string("/") : dir_ + "/";
    full += e->d_name;
#ifdef DT_DIR
    // Most file systems say what the entry is; no extra call is needed then.
    if (e->d_type == DT_DIR) {
        entry.kind = entrykind::directory;
        return true;
    }
    if (e->d_type == DT_REG) {
        entry.kind = entrykind::file;
        return true;
    }
#endif
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) {
        entry.kind = entrykind::other;
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = entrykind::directory;
    } else if (S_ISREG(st.st_mode)) {
        entry.kind = entrykind::file;
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (stat(full.c_str(), &target) != 0)
            entry.kind = entrykind::file;   // dangling: reported when it fails to open
        else
            entry.kind = S_ISREG(target.st_mode) ? entrykind::file : entrykind::other;
    } else {
        entry.kind = entrykind::other;
    }
    return true;
}

void listing::close()
{
    if (handle_)
        closedir(static_cast<DIR*>(handle_));
    handle_ = nullptr;
}

#endif

std::FILE* openfile(const char* path, const char* mode)
{
    return std::fopen(nativepath(path).c_str(), mode);
}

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
