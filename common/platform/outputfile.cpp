#include "outputfile.h"

#include <cerrno>
#include <new>

#include "platform.h"
#include "tempregistry.h"

namespace {

// Where the directory part of a native path ends.
std::size_t directorylength(const std::string& native)
{
#ifdef _WIN32
    std::size_t slash = native.find_last_of("\\/:");
#else
    std::size_t slash = native.find_last_of('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

bool outputfile::open(const char* path) noexcept
{
    discard();
    try {
        target_ = plat::nativepath(path);
        if (plat::checkoutput(target_.c_str()) == plat::outputname::refused)
            return false;
        return create(target_.substr(0, directorylength(target_)));
    } catch (const std::bad_alloc&) {
        discard();
        return false;
    }
}

// The name is short and of one shape whatever the output is called, so it
// always fits the system's limit on names: the process id keeps concurrent
// runs apart, the counter the files of one run.
bool outputfile::create(const std::string& directory)
{
    static const unsigned long process = plat::processid();
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, ".conv%lu-%u.tmp", process, counter++);
        temp_ = directory + name;
        std::FILE* file = plat::createnew(temp_.c_str());
        if (!file) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        std::setvbuf(file, buffer_, _IOFBF, sizeof buffer_);
        file_ = filehold(file);
        created_ = true;
        if (!tempregistry::arm(temp_.c_str())) {
            discard();
            return false;
        }
        return true;
    }
    return false;
}

bool outputfile::commit() noexcept
{
    if (!created_)
        return false;
    if (!file_.close() || !plat::replacefile(temp_.c_str(), target_.c_str())) {
        discard();
        return false;
    }
    created_ = false;
    tempregistry::disarm();
    return true;
}

void outputfile::discard() noexcept
{
    file_.close();
    if (!created_)
        return;
    created_ = false;
    // A failed removal is tried once more at once; should that fail too, the
    // file stays registered and the exit handler tries again.
    if (plat::unlinkfile(temp_.c_str()) || plat::unlinkfile(temp_.c_str()))
        tempregistry::disarm();
}
