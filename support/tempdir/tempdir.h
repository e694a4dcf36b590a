// A temporary directory, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

class tempdir {
public:
    // disk: in the system's temporary directory.  memory: in /dev/shm where
    // it can be written (a tmpfs), for the fuzz targets that write a file
    // per input; else as disk.
    enum class place { disk, memory };

    // Throws std::runtime_error when the directory cannot be made.
    explicit tempdir(place where = place::disk);
    ~tempdir();
    tempdir(const tempdir&) = delete;
    tempdir& operator=(const tempdir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Creates a file (and its parent directories) holding the given bytes.
    void write(const std::string& relative, const std::string& bytes) const;

    // Removes every entry of the directory.
    void empty() const;

private:
    std::filesystem::path path_;
};
