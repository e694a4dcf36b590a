/*
 * Takes a file's status through its open descriptor, so the answer stays with that file even if
 * its name now leads elsewhere. A failed status call returns the defaults, and two such results
 * compare equal: check known before comparing.
 */
#include "fileidentity.h"

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#endif

plat::fileidentity plat::identify(std::FILE* file) noexcept
{
    fileidentity id;
#ifdef _WIN32
    struct _stat64 st;
    int fd = _fileno(file);
    if (fd < 0 || _fstat64(fd, &st) != 0)
        return id;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.seconds = st.st_mtime;
    id.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
#else
    struct stat st;
    int fd = fileno(file);
    if (fd < 0 || fstat(fd, &st) != 0)
        return id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.seconds = st.st_mtim.tv_sec;
    id.nanoseconds = st.st_mtim.tv_nsec;
    id.changeseconds = st.st_ctim.tv_sec;
    id.changenanoseconds = st.st_ctim.tv_nsec;
    // Keeps the permission bits alone; file type and set-id bits are dropped.
    id.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
    id.owner = st.st_uid;
#endif
    id.known = true;
    return id;
}
