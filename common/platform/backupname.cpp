#include "backupname.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The suffix of a simple backup: SIMPLE_BACKUP_SUFFIX when it is set and
// names no other folder (as cp takes it), else "~".
const char* simplesuffix()
{
    const char* suffix = std::getenv("SIMPLE_BACKUP_SUFFIX");
    if (!suffix || !*suffix || std::strchr(suffix, '/') || std::strchr(suffix, '\\'))
        return "~";
    return suffix;
}

// The number of entry, in decimal digits however many, when it is a
// numbered backup of name ("name.~N~"), else "".
std::string numberof(const char* entry, const char* name, std::size_t length)
{
    if (std::strncmp(entry, name, length) != 0 || std::strncmp(entry + length, ".~", 2) != 0)
        return "";
    const char* digits = entry + length + 2;
    if (*digits < '1' || *digits > '9')
        return "";
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    return end[0] == '~' && end[1] == '\0' ? std::string(digits, end) : std::string();
}

// Keeps number in highest when it is the higher: numbers without leading
// zeros compare by their length first.
void keephigher(const std::string& number, std::string& highest)
{
    if (number.size() > highest.size() || (number.size() == highest.size() && number > highest))
        highest = number;
}

// The highest number among the numbered backups of name in the folder.
#ifdef _WIN32
bool highestnumber(int, const char* path, std::string& highest)
{
    highest.clear();
    // The name after the path's last separator: either slash, or a drive's colon.
    const char* base = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            base = c + 1;
    const std::string pattern = std::string(path) + ".~*~";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        keephigher(numberof(found.cFileName, base, std::strlen(base)), highest);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}
#else
bool highestnumber(int dir, const char* name, std::string& highest)
{
    highest.clear();
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return false;
    }
    const std::size_t length = std::strlen(name);
    while (const struct dirent* entry = readdir(listing))
        keephigher(numberof(entry->d_name, name, length), highest);
    closedir(listing);
    return true;
}
#endif

}  // namespace

bool choosebackup(int dir, const char* name, backups kind, backupchoice& choice) noexcept
{
    try {
        std::string highest;
        if (kind != backups::simple && !highestnumber(dir, name, highest))
            return false;
        choice.numbered = kind == backups::numbered || (kind == backups::existing && !highest.empty());
        if (!choice.numbered) {
            choice.name = std::string(name) + simplesuffix();
            return true;
        }
        choice.number = highest;
        return nextbackup(name, choice);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool nextbackup(const char* name, backupchoice& choice) noexcept
{
    try {
        // One more, in decimal text: never a wrap, however long it grows.
        std::string& number = choice.number;
        std::size_t at = number.size();
        while (at > 0 && number[at - 1] == '9')
            number[--at] = '0';
        if (at == 0)
            number.insert(number.begin(), '1');
        else
            ++number[at - 1];
        choice.name = std::string(name) + ".~" + number + "~";
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
