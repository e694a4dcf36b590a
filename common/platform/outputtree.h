// A folder that receives files at their paths below it (pngback's
// --output), and the folders made in it on the way.  No step ever leaves
// it: a name inside it that is taken by a link, or by anything but a
// folder, is refused, never followed.
#pragma once

#include <string>

namespace plat {

class outputtree {
public:
    outputtree() = default;
    outputtree(const outputtree&) = delete;
    outputtree& operator=(const outputtree&) = delete;
    ~outputtree() { close(); }

    // Opens the folder root (the tools' backslash form), making it when it
    // is missing (its parent must exist).  False when it cannot be had.
    bool open(const std::string& root) noexcept;

    // The same, but a missing root is only looked at (its parent must be a
    // folder) and made at the first enter: a run that writes nothing there
    // leaves no folder behind.  errno (GetLastError on Windows) says why
    // when it is false.
    bool openlater(const std::string& root) noexcept;

    // Makes, where missing, and opens the folder at relative below root
    // (names separated by backslashes; empty for root itself), one name at
    // a time.  False when any name is refused or cannot be made; folders
    // made before it stay.  The folder is held until the next enter.
    bool enter(const std::string& relative) noexcept;

    // The entered folder's text ("<root>\<relative>") and, on POSIX, its
    // descriptor: a plat::dirscope over them makes outputs composed as
    // "<text>\<name>" land in it, whatever happens to the names above it.
    const std::string& text() const noexcept { return text_; }
    int descriptor() const noexcept { return here_; }

    // Whether the entered folder is the folder at path (the tools'
    // backslash form), by what it is rather than by its text: a file
    // written in it would land beside those of that folder.  False when
    // either cannot be looked at.
    bool isfolder(const std::string& path) const noexcept;
    signed char* removalmemory() noexcept { return &removal_; }

    void close() noexcept;

private:
    std::string root_;
    std::string text_;
    int rootfd_ = -1;
    int here_ = -1;
    signed char removal_ = 0;
    bool pending_ = false;  // root is still to be made, at the first enter
};

}  // namespace plat
