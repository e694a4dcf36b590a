// A new output file, written under a temporary name beside the output name
// and renamed over it only once it is whole: the name holds either what
// stood there before or the complete new file, never anything in between,
// and nothing standing at the name is ever written through.
#pragma once

#include <cstdio>
#include <string>

#include "filehold.h"

class outputfile {
public:
    outputfile() = default;
    outputfile(const outputfile&) = delete;
    outputfile& operator=(const outputfile&) = delete;
    ~outputfile() { discard(); }

    // Prepares the output at path (the tools' backslash form): refuses a
    // name taken by anything but a regular file that may be written, then
    // creates the temporary file exclusively in the same directory, under a
    // name beginning with "." that no tool selects.  False when the name is
    // refused or the file cannot be created; nothing exists then.
    bool open(const char* path) noexcept;

    std::FILE* file() const noexcept { return file_.get(); }

    // Closes the temporary file and renames it over the output name.  False
    // when either fails; the temporary file is then removed and the output
    // name keeps what it held.
    bool commit() noexcept;

    // Closes and removes the temporary file, if there is one.
    void discard() noexcept;

private:
    bool create(const std::string& directory);

    // The stream's buffer, given to it so that it need not ask the system
    // for the best size: one call less for every PNG.  Declared before the
    // holder, so it outlives the stream.
    char buffer_[65536];
    filehold file_;
    std::string target_;  // the output name, native form
    std::string temp_;    // the temporary file, native form
    bool created_ = false;
};
