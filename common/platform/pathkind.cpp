/*
 * Sorts a path into missing, unreachable, file, directory or other from a single attribute query,
 * without opening it.
 */
#include "pathkind.h"

#include <cerrno>
#include <exception>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "platform.h"

plat::pathkind plat::kindof(const char* path) noexcept
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? pathkind::missing
                                                                              : pathkind::unreachable;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return pathkind::other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? pathkind::directory : pathkind::file;
#else
    struct stat st;
    // nativepath builds a string and may throw, which must not leave a noexcept function; that
    // says nothing about the path, hence unreachable.
    try {
        // ENOTDIR counts as missing: nothing can stand at "f\x" when f is a regular file.
        if (stat(nativepath(path).c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? pathkind::missing : pathkind::unreachable;
    } catch (const std::exception&) {
        return pathkind::unreachable;
    }
    if (S_ISDIR(st.st_mode))
        return pathkind::directory;
    return S_ISREG(st.st_mode) ? pathkind::file : pathkind::other;
#endif
}
