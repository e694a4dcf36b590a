/*
 * Turns the error a failed system call left behind into a short message. The common Windows codes
 * get the wording POSIX systems use, and the rest are reported by number.
 */
#include "systemerror.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace plat {

#ifdef _WIN32
std::string lasterror()
{
    // Fetched before anything else, since a later API call may overwrite it.
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return "Permission denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "File exists";
    case ERROR_DISK_FULL: return "No space left on device";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    default: return "system error " + std::to_string(error);
    }
}
#else
std::string lasterror() { return std::strerror(errno); }
#endif

}  // namespace plat
