/*
 * Makes a uniquely named directory on construction, clears it on request, and deletes the whole
 * tree on destruction.
 */
#include "workdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

workdir::workdir()
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                        ? fs::path("/dev/shm")
                        : fs::temp_directory_path();
    // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
    // real name.
    std::string pattern = (base / "convfuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

workdir::~workdir()
{
    // Passing an error_code keeps filesystem errors from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void workdir::empty() const
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}
