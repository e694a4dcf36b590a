// The small layer between the tools and the operating system: directory
// listing and file opening.  Paths are composed with backslashes everywhere
// in the tools, so the console text is the same on every platform; on POSIX
// the layer turns each backslash into '/' at the moment it asks the system.
#pragma once

#include <cstdio>
#include <string>

#ifndef _WIN32
struct dirent;
#endif

namespace plat {

// The path as the operating system wants it (backslashes become '/' on POSIX).
std::string nativepath(const char* path);

// fopen on the native form of path.  Every file the tools open goes through here.
std::FILE* openfile(const char* path, const char* mode);

// What stands at the name a new output file is to take.  Only a regular file
// that the process may write is ever replaced: whatever else stands there
// (a link of any kind, a directory, a FIFO, a device) is refused, and so is
// a regular file that nobody may write.
enum class outputname { absent, replaceable, refused };
outputname checkoutput(const char* native);

// Creates a new file at the native path, failing when anything exists there;
// its mode is that of any new file (0666 less the umask).  Opened "w+b".
std::FILE* createnew(const char* native);

// Renames from over to in one step; whatever stood at to (the name, not what
// a link there points to) is replaced.
bool replacefile(const char* from, const char* to);

// Removes the name at the native path.  Async-signal-safe on POSIX.
bool unlinkfile(const char* native);

// The calling process's id, for the names of temporary files.
unsigned long processid();

// Called first in main: keeps freed heap memory for the next output file
// instead of returning it to the system after every PNG.
void keepheap();

enum class entrykind { file, directory, other };

struct findentry {
    const char* name = nullptr;  // the entry's full name; valid until the next fetch
    entrykind kind = entrykind::other;
};

// One open directory listing.  open() takes a search text of the form
// "<dir>\*" and delivers the first entry; next() delivers the following ones.
class listing {
public:
    listing() = default;
    listing(const listing&) = delete;
    listing& operator=(const listing&) = delete;
    ~listing() { close(); }

    bool open(const char* searchtext, findentry& first);
    bool next(findentry& entry);
    void close();

private:
    bool fetch(findentry& entry);
#ifndef _WIN32
    entrykind kindof(const struct dirent& e) const;
#endif

    void* handle_ = nullptr;
    std::string dir_;   // native directory path (POSIX)
    std::string name_;  // storage for the current entry's name (Windows)
};

}  // namespace plat
