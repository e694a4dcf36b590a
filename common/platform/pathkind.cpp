#include "pathkind.h"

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
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return pathkind::missing;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return pathkind::other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? pathkind::directory : pathkind::file;
#else
    struct stat st;
    try {
        if (stat(nativepath(path).c_str(), &st) != 0)
            return pathkind::missing;
    } catch (const std::exception&) {
        return pathkind::missing;
    }
    if (S_ISDIR(st.st_mode))
        return pathkind::directory;
    return S_ISREG(st.st_mode) ? pathkind::file : pathkind::other;
#endif
}
