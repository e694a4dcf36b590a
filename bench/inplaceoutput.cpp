// The output file of the in-place reference build (fontconv_inplace): the
// class the tools use, with each PNG written straight into its name through
// fopen("w+b"), fwrite and fclose, as the tools wrote before an output was
// replaced in one step.  Everything else in that build (the walk, the
// readers, the encoding, the console lines) is the tools' own code, so the
// benchmark's comparison with it is the cost of the safe replace alone.
//
// The stream gets the same 64 KiB buffer as the tools' (setvbuf), so both
// hand a PNG to the system in the same writes; without it the first write
// would also ask the system for the file's block size.  A failed PNG is
// left as far as it was written: the reference never meets one.
#include <cstdio>
#include <exception>

#include "outputfile.h"
#include "platform.h"

bool outputfile::open(const char* path) noexcept
{
    discard();
    std::FILE* file = nullptr;
    try {
        file = plat::openfile(path, "w+b");
    } catch (const std::exception&) {
        return false;
    }
    if (!file)
        return false;
    std::setvbuf(file, buffer_, _IOFBF, sizeof buffer_);
    file_ = filehold(file);
    created_ = true;
    return true;
}

// In place there is nothing to look at first: the name is opened as it is.
bool outputfile::openlinkfirst(const char* path) noexcept { return open(path); }

bool outputfile::refusedfirst() noexcept { return false; }

bool outputfile::commit() noexcept
{
    if (!created_)
        return false;
    created_ = false;
    bool written = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    return file_.close() && written;
}

void outputfile::discard() noexcept
{
    file_.close();
    created_ = false;
}
