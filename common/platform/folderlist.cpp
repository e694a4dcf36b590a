/*
 * Lists a folder, opens folders inside it and reads its files, in one build for Windows and one
 * for POSIX. The POSIX build keeps a descriptor and reaches each name relative to it; the Windows
 * build keeps only the path and looks every name up again by attributes. One of the two open calls
 * has to succeed before list or read is used, and a parent must itself be open before a folder is
 * opened inside it. An object is meant to be opened once, since open puts the new descriptor in
 * fd_ without closing an earlier one.
 */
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
#include "testseam.h"

namespace plat {

namespace {
const char* const linkword = "a symbolic link, not followed";
}  // namespace

#ifdef _WIN32

namespace {
bool isreparse(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing name would
    // pass for a reparse point.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}
}  // namespace

folderlist::~folderlist() = default;

bool folderlist::open(const std::string& path, std::string& why)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        why = lasterror();
        return false;
    }
    // Reparse points are not refused here, unlike in the open through a parent: the top folder may
    // be reached by a link.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "Not a directory";
        return false;
    }
    path_ = path;
    return true;
}

folderopen folderlist::open(const folderlist& parent, const std::string& name, std::string& why)
{
    const std::string path = parent.path_ + "\\" + name;
    testseam::reach("enter", name.c_str());
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        why = lasterror();
        return folderopen::failed;
    }
    // Asked before the directory bit, because a link to a folder carries both attributes and would
    // otherwise be opened as a plain folder.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        return folderopen::link;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return folderopen::notfolder;
    path_ = path;
    return folderopen::opened;
}

bool folderlist::list(std::vector<folderentry>& entries, std::string& why) const
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        why = lasterror();
        return false;
    }
    // push_back may throw when memory runs short, and the search handle has no owner that would
    // close it.
    try {
        do {
            // Skips exactly "." and ".."; names such as ".x" or "..." are kept. The continue goes
            // on to the FindNextFileA test, so the search still advances.
            if (data.cFileName[0] == '.' && (!data.cFileName[1] || (data.cFileName[1] == '.' && !data.cFileName[2])))
                continue;
            const DWORD a = data.dwFileAttributes;
            // A folder that is a reparse point becomes other, so that it is never taken for a
            // directory to enter; a file that is one stays a file, with link set.
            const entrykind kind = !(a & FILE_ATTRIBUTE_DIRECTORY)      ? entrykind::file
                                   : (a & FILE_ATTRIBUTE_REPARSE_POINT) ? entrykind::other
                                                                        : entrykind::directory;
            entries.push_back({data.cFileName, kind, "", (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
        } while (FindNextFileA(h, &data));
    } catch (...) {
        FindClose(h);
        throw;
    }
    // The error is read before FindClose, which may replace it. Any code but ERROR_NO_MORE_FILES
    // means the listing broke off, and the entries found so far stay in the vector.
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    if (!whole)
        why = lasterror();
    FindClose(h);
    std::sort(entries.begin(), entries.end());
    return whole;
}

wholefile folderlist::read(const std::string& name, std::size_t limit, std::string& bytes, std::string& why) const
{
    const std::string path = path_ + "\\" + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder is notregular even when it is a reparse point, so the link test below concerns
    // files. A name that cannot be looked up passes both tests and gets its error from fopen.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return wholefile::notregular;
    if (isreparse(path)) {
        why = linkword;
        return wholefile::failed;
    }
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

bool folderlist::node(filenode& node) const { return !path_.empty() && nodeof(path_.c_str(), node); }

#else

namespace {

// Fills in kind, link and why for one entry whose name is already set. On failure the kind stays
// other and why holds the reason, so one bad entry does not end the listing.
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
    entry.link = S_ISLNK(st.st_mode);
    // The second look follows the link, so st now describes the target: a regular file gives file,
    // a folder gives other. A dangling link fails here with link already set.
    if (entry.link && fstatat(dir, entry.name.c_str(), &st, 0) != 0) {
        entry.why = lasterror();
        return;
    }
    entry.kind = S_ISREG(st.st_mode) ? entrykind::file : entrykind::other;
}

}  // namespace

folderlist::~folderlist()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool folderlist::open(const std::string& path, std::string& why)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why = lasterror();
        return false;
    }
    return true;
}

folderopen folderlist::open(const folderlist& parent, const std::string& name, std::string& why)
{
    testseam::reach("enter", name.c_str());
    fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0)
        return folderopen::opened;
    // With O_DIRECTORY a link may answer ENOTDIR rather than ELOOP.
    struct stat st;
    // If fstatat fails, its own errno replaces ENOTDIR, so a name that vanished meanwhile falls
    // through to failed instead of notfolder.
    if (errno == ELOOP ||
        (errno == ENOTDIR && fstatat(parent.fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
        return folderopen::link;
    if (errno == ENOTDIR)
        return folderopen::notfolder;
    why = lasterror();
    return folderopen::failed;
}

bool folderlist::list(std::vector<folderentry>& entries, std::string& why) const
{
    // A descriptor of its own for the listing, which closes it; it shares
    // the held one's place, so the listing starts from the first entry.  (A
    // folder that may be read but not searched cannot be opened as ".".)
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        why = lasterror();
        return false;
    }
    // From here the DIR owns fd, and closedir closes both, also when push_back throws. Only when
    // fdopendir fails is fd still ours to close.
    std::unique_ptr<DIR, int (*)(DIR*)> d(fdopendir(fd), closedir);
    if (!d) {
        why = lasterror();
        ::close(fd);
        return false;
    }
    // The duplicate shares its offset with fd_, so without this a second list would begin where
    // the first one ended.
    rewinddir(d.get());
    for (;;) {
        // Cleared on every round, since describe may leave an errno behind that would look like a
        // readdir error at the end.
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
    // The vector is added to, not cleared, so entries the caller already had in it are sorted in
    // with the new ones.
    std::sort(entries.begin(), entries.end());
    return true;
}

// Opened without blocking (a FIFO would wait for a writer) and taken only
// when what was opened is a regular file.
wholefile folderlist::read(const std::string& name, std::size_t limit, std::string& bytes, std::string& why) const
{
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = errno == ELOOP ? std::string(linkword) : lasterror();
        return wholefile::failed;
    }
    // Closes the descriptor on every way out, including a bad_alloc from resize.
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
    // One byte beyond the limit tells a full file from one too large. With limit 10 the buffer
    // takes 11: a file of 10 bytes gives got 10 and is read, while a longer one fills all 11 and
    // is toolarge, its rest left unread.
    bytes.resize(limit + 1);
    std::size_t got = 0;
    // A read may bring fewer bytes than asked for, so only 0 counts as the end; a call broken off
    // by a signal is repeated.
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

bool folderlist::node(filenode& node) const
{
    struct stat st;
    // fd_ is -1 until an open succeeds, so an unopened object answers false.
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return false;
    node = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

#endif

}  // namespace plat
