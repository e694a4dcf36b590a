// The conversion target's directory: one per process, in memory where the
// system offers a tmpfs, emptied after every input and removed at exit.
#pragma once

#include <filesystem>
#include <string>

class workdir {
public:
    workdir();
    ~workdir();
    workdir(const workdir&) = delete;
    workdir& operator=(const workdir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes every entry of the directory.
    void empty() const;

private:
    std::filesystem::path path_;
};
