// A file that lives in memory but is a regular file to the readers: a size
// they can stat, seeks past its end, and a path they can open like any other.
// The fuzz targets hand each input to the loaders through one, so the bytes
// take the tools' own road from fopen on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class memfile {
public:
    memfile();
    ~memfile();
    memfile(const memfile&) = delete;
    memfile& operator=(const memfile&) = delete;

    // Replaces the whole content with size bytes at data.
    void fill(const std::uint8_t* data, std::size_t size);

    // A path that opens the current content from its first byte.
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
