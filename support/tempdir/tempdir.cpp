/*
 * Makes a uniquely named directory on construction and deletes the tree under it on destruction,
 * with writing and emptying in between.
 */
#include "tempdir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

tempdir::tempdir(place where)
{
    std::error_code error;
    fs::path base = where == place::memory && fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                        ? fs::path("/dev/shm")
                        : fs::temp_directory_path();
    std::string pattern = (base / "convtest.XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so path_ is taken from it afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp in " + base.string() + ": " + std::strerror(errno));
    path_ = pattern;
}

tempdir::~tempdir()
{
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void tempdir::write(const std::string& relative, const std::string& bytes) const
{
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void tempdir::empty() const
{
    std::error_code ignored;
    // The directory itself stays, so write can be used again.
    for (const auto& entry : fs::directory_iterator(path_, ignored))
        fs::remove_all(entry.path(), ignored);
}
