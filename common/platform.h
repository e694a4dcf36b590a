// The small layer between the tools and the operating system: directory
// listing and file opening.  Paths are composed with backslashes everywhere
// in the tools, so the console text is the same on every platform; on POSIX
// the layer turns each backslash into '/' at the moment it asks the system.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

// The path as the operating system wants it (backslashes become '/' on POSIX).
std::string nativepath(const char* path);

// fopen on the native form of path.  Every file the tools open goes through here.
std::FILE* openfile(const char* path, const char* mode);

// Removes the regular file at path; anything else at that path is left alone.
void removefile(const char* path);

// Called first in main: keeps freed heap memory for the next output file
// instead of returning it to the system after every PNG.
void keepheap();

enum class entrykind { file, directory, other };

struct findentry {
    const char* name = nullptr;   // the entry's full name; valid until the next fetch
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

    void* handle_ = nullptr;
    std::string dir_;     // native directory path (POSIX)
    std::string name_;    // storage for the current entry's name (Windows)
};

}  // namespace plat
