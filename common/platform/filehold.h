// A scoped FILE holder: the file it holds is closed when the holder goes out
// of scope, so a loader closes its file on every path it returns by.
#pragma once

#include <cstdio>
#include <exception>

#include "platform.h"

class filehold {
public:
    explicit filehold(std::FILE* file = nullptr) noexcept : file_(file) {}
    ~filehold() { close(); }
    filehold(const filehold&) = delete;
    filehold& operator=(const filehold&) = delete;
    filehold(filehold&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    filehold& operator=(filehold&& other) noexcept
    {
        if (this != &other) {
            close();
            file_ = other.file_;
            other.file_ = nullptr;
        }
        return *this;
    }

    std::FILE* get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }

    // Closes the file now; returns false when fclose reports an error.
    bool close() noexcept
    {
        if (!file_)
            return true;
        int result = std::fclose(file_);
        file_ = nullptr;
        return result == 0;
    }

private:
    std::FILE* file_;
};

// Opens path through plat::openfile and holds the result; an empty holder
// when the file cannot be opened, also when composing the native path runs
// out of memory (nothing is thrown).
inline filehold openheld(const char* path, const char* mode) noexcept
{
    try {
        return filehold(plat::openfile(path, mode));
    } catch (const std::exception&) {
        return filehold();
    }
}

// Opens the input file at path through plat::openinput and holds the
// result; an empty holder when it cannot be opened or is not a regular file.
inline filehold inputheld(const char* path) noexcept
{
    try {
        return filehold(plat::openinput(path));
    } catch (const std::exception&) {
        return filehold();
    }
}
