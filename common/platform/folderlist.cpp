#include "folderlist.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "systemerror.h"

namespace plat {

#ifdef _WIN32

bool listfolder(const std::string& path, std::vector<folderentry>& entries, std::string& why)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        why = lasterror();
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            why = "Not a directory";
        return false;
    }
    try {
        do {
            if (data.cFileName[0] == '.' && (!data.cFileName[1] || (data.cFileName[1] == '.' && !data.cFileName[2])))
                continue;
            const DWORD a = data.dwFileAttributes;
            const entrykind kind = !(a & FILE_ATTRIBUTE_DIRECTORY)      ? entrykind::file
                                   : (a & FILE_ATTRIBUTE_REPARSE_POINT) ? entrykind::other
                                                                        : entrykind::directory;
            entries.push_back({data.cFileName, kind, ""});
        } while (FindNextFileA(h, &data));
    } catch (...) {
        FindClose(h);
        throw;
    }
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    if (!whole)
        why = lasterror();
    FindClose(h);
    std::sort(entries.begin(), entries.end());
    return whole;
}

wholefile readwhole(const std::string& path, std::size_t limit, std::string& bytes, std::string& why)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return wholefile::notregular;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = lasterror();
        return wholefile::failed;
    }
    bytes.resize(limit + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "read error";
        return wholefile::failed;
    }
    if (got > limit)
        return wholefile::toolarge;
    bytes.resize(got);
    return wholefile::read;
}

#else

namespace {

void describe(int dir, folderentry& entry)
{
    struct stat st;
    if (fstatat(dir, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.why = lasterror();
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        entry.kind = entrykind::directory;
        return;
    }
    if (S_ISLNK(st.st_mode) && fstatat(dir, entry.name.c_str(), &st, 0) != 0) {
        entry.why = lasterror();
        return;
    }
    entry.kind = S_ISREG(st.st_mode) ? entrykind::file : entrykind::other;
}

}  // namespace

bool listfolder(const std::string& path, std::vector<folderentry>& entries, std::string& why)
{
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(path.c_str()), closedir);
    if (!d) {
        why = lasterror();
        return false;
    }
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(d.get());
        if (!e)
            break;
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        folderentry entry{name, entrykind::other, ""};
        describe(dirfd(d.get()), entry);
        entries.push_back(std::move(entry));
    }
    // readdir ends a listing that fails with an error, one that is whole without.
    if (errno != 0) {
        why = lasterror();
        return false;
    }
    std::sort(entries.begin(), entries.end());
    return true;
}

// Opened without blocking (a FIFO would wait for a writer) and taken only
// when what was opened is a regular file.
wholefile readwhole(const std::string& path, std::size_t limit, std::string& bytes, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = lasterror();
        return wholefile::failed;
    }
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } held{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = lasterror();
        return wholefile::failed;
    }
    if (!S_ISREG(st.st_mode))
        return wholefile::notregular;
    bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = lasterror();
            return wholefile::failed;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit)
        return wholefile::toolarge;
    bytes.resize(got);
    return wholefile::read;
}

#endif

}  // namespace plat
