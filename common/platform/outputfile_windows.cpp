// The Windows form of outputfile: a temporary file beside the output,
// renamed over it with MoveFileExA.  Windows has no unnamed files, and the
// names are resolved by text (the tree is not guarded against changes made
// while a tool runs).
#include "outputfile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <new>

#include "platform.h"
#include "tempregistry.h"
#include "testseam.h"

namespace {

// A regular file that may be written is replaced; a directory, a device, a
// link (reparse point) or a read-only file is refused.
bool refused(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    constexpr DWORD notafile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    return (attributes & notafile) != 0;
}

std::FILE* createnew(const char* path)
{
    int fd = _open(path, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "w+b");
    if (!file) {
        _close(fd);
        DeleteFileA(path);
    }
    return file;
}

// Where the directory part of a path ends.
std::size_t directorylength(const std::string& path)
{
    std::size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

bool outputfile::open(const char* path) noexcept
{
    discard();
    changed_ = false;
    try {
        target_ = path;
        temppath_ = target_.substr(0, directorylength(target_));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (refused(target_.c_str()) || (newonly_ && GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES) ||
        !create()) {
        discard();
        return false;
    }
    return true;
}

// Windows has no unnamed files: the name is judged when the file is made,
// and a name judged so is never refused at that first look afterwards.
bool outputfile::openlinkfirst(const char* path) noexcept { return open(path); }

bool outputfile::refusedfirst() noexcept { return false; }

bool outputfile::create()
{
    static const unsigned long process = plat::processid();
    static unsigned counter = 0;
    std::size_t directory = temppath_.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(temp_, sizeof temp_, ".conv%lu-%u.tmp", process, counter++);
        try {
            temppath_.replace(directory, std::string::npos, temp_);
        } catch (const std::bad_alloc&) {
            break;
        }
        std::FILE* file = createnew(temppath_.c_str());
        if (!file) {
            if (errno == EEXIST)
                continue;
            break;
        }
        std::setvbuf(file, buffer_, _IOFBF, sizeof buffer_);
        file_ = filehold(file);
        created_ = true;
        return tempregistry::arm(-1, temppath_.c_str());
    }
    temp_[0] = '\0';
    return false;
}

bool outputfile::commit() noexcept
{
    if (!created_)
        return false;
    testseam::reach("name", target_.c_str());
    if (!place()) {
        discard();
        return false;
    }
    created_ = false;
    temp_[0] = '\0';
    tempregistry::disarm();
    return true;
}

// With a backup asked for, a file at the name is first copied beside it
// under a temporary name ("<temporary name>~"), and the copy takes the
// backup's name only once the new file is in place: nothing is replaced
// when the copy fails, and an earlier backup stays when the replace fails.
bool outputfile::place()
{
    if (!file_.close() || refused(target_.c_str()))
        return false;
    // The file to be replaced must be the one named by replacesonly: its
    // size and modification time (Windows does not say which file it is).
    if (expected_.known) {
        struct _stat64 st;
        if (_stat64(target_.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != expected_.size ||
            st.st_mtime != expected_.seconds) {
            changed_ = true;
            return false;
        }
    }
    std::string copy;
    if (backup_ != backups::none && GetFileAttributesA(target_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        try {
            copy = temppath_ + "~";
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!CopyFileA(target_.c_str(), copy.c_str(), TRUE))
            return false;
    }
    if (!MoveFileExA(temppath_.c_str(), target_.c_str(), newonly_ ? 0 : MOVEFILE_REPLACE_EXISTING)) {
        if (!copy.empty())
            DeleteFileA(copy.c_str());
        return false;
    }
    if (copy.empty())
        return true;
    // The new file is in place: the copy takes the backup's name, a simple
    // one replacing what stood there, a numbered one the next free number.
    backupchoice choice;
    bool kept = choosebackup(-1, target_.c_str(), backup_, choice);
    for (int attempt = 0; kept && attempt < 100; ++attempt) {
        if (refused(choice.name.c_str()) && !choice.numbered)
            break;
        if (MoveFileExA(copy.c_str(), choice.name.c_str(), choice.numbered ? 0 : MOVEFILE_REPLACE_EXISTING))
            return true;
        const DWORD error = GetLastError();
        if (!choice.numbered || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) ||
            !nextbackup(target_.c_str(), choice))
            break;
    }
    // No backup could be named: the old file is put back.
    MoveFileExA(copy.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
    return false;
}

void outputfile::removetemp() noexcept
{
    if (!temp_[0])
        return;
    if (DeleteFileA(temppath_.c_str()) || DeleteFileA(temppath_.c_str()))
        tempregistry::disarm();
    temp_[0] = '\0';
}

void outputfile::discard() noexcept
{
    file_.close();
    removetemp();
    created_ = false;
}
