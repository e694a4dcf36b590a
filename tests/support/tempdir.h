// A temporary directory removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

class tempdir {
public:
    tempdir();
    ~tempdir();
    tempdir(const tempdir&) = delete;
    tempdir& operator=(const tempdir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Creates a file (and its parent directories) holding the given bytes.
    void write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};
