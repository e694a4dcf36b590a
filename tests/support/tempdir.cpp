/*
 * Makes a uniquely named directory under the system's temporary path and removes it again,
 * ignoring errors then so that a failed removal does not fail the test.
 */
#include "tempdir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

tempdir::tempdir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "convtest.XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

tempdir::~tempdir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void tempdir::write(const std::string& relative, const std::string& bytes) const
{
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
