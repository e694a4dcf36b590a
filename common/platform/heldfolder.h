// A folder the tools write into, made when missing and held open while its
// files are written, the way the converters hold the directories they walk:
// a folder of it swapped for a link meanwhile leads no file elsewhere.
// With a dirscope around the writes (dirscope.h), outputfile resolves the
// paths "<text>\<name>" to the held folder whatever its name now leads to.
#pragma once

#include <string>

namespace plat {

class heldfolder {
public:
    heldfolder() = default;
    heldfolder(const heldfolder&) = delete;
    heldfolder& operator=(const heldfolder&) = delete;
    ~heldfolder();

    // The folder the user named at path: made when missing, with its
    // parents, and a link to a folder followed.  False, with why ("cannot be
    // made: Permission denied", "not a folder", ...), when it cannot be had.
    bool hold(const std::string& path, std::string& why);

    // The folder name inside parent, made when missing, opened through the
    // parent and never through a link: anything but a folder standing at
    // name is refused.
    bool hold(const heldfolder& parent, const std::string& name, const std::string& path, std::string& why);

    // Whether anything stands at name in the folder (a link not followed):
    // 1 something, 0 nothing, -1 it cannot be told (why says why).
    int taken(const std::string& name, std::string& why) const;

    // The descriptor (POSIX; -1 elsewhere) and where what the output files
    // learn about the folder is kept, for a dirscope.
    int descriptor() const { return fd_; }
    signed char* removalmemory() const { return &removal_; }

private:
    int fd_ = -1;
    std::string path_;
    mutable signed char removal_ = 0;
};

}  // namespace plat
