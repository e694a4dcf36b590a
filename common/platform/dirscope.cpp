/*
 * Resolves the paths a driver composes against directories already held open, and opens a
 * directory by name when no scope matches. Scopes form a stack linked through outer_ with current
 * at its top, so they must be destroyed in the reverse order of their construction. A location
 * searches that stack and either borrows the matching scope's descriptor or opens one it must
 * close itself, which owned_ records.
 */
#include "dirscope.h"

#include <cstring>
#include <new>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace plat {

namespace {
const dirscope* current = nullptr;
}

dirscope::dirscope(const listing& list, const char* dir) noexcept
    : descriptor_(list.descriptor()), removal_(list.removalmemory()), dir_(dir), length_(std::strlen(dir)), outer_(current)
{
    current = this;
}

dirscope::dirscope(int descriptor, signed char* removal, const char* dir) noexcept
    : descriptor_(descriptor), removal_(removal), dir_(dir), length_(std::strlen(dir)), outer_(current)
{
    current = this;
}

dirscope::~dirscope() { current = outer_; }

#ifndef _WIN32

bool location::find(const char* path) noexcept { return resolve(path, false); }

bool location::resolve(const char* path, bool whole) noexcept
{
    clear();
    // An entry of a scope's directory, the innermost first (an input's
    // directory holds the scope of its outputs' folder while they are
    // written): the walk skips names holding a backslash, so the text after
    // the directory's is one name.
    for (const dirscope* scope = current; scope; scope = scope->outer_) {
        // With dir_ "a\b", the path "a\b\c" has its separator at index 3 and matches; "a\bc" has
        // 'c' there and does not.
        if (scope->descriptor_ < 0 || std::strncmp(path, scope->dir_, scope->length_) != 0 ||
            path[scope->length_] != '\\')
            continue;
        const char* rest = path + scope->length_ + 1;
        if (*rest && !std::strpbrk(rest, "\\/")) {
            dir_ = scope->descriptor_;
            removal_ = scope->removal_;
            // Points into the caller's path, which must outlive this location's use.
            name_ = rest;
            return true;
        }
    }
    try {
        storage_ = nativepath(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Without a slash, npos + 1 wraps to 0, so a bare name also passes the test below.
    std::size_t slash = storage_.rfind('/');
    if (whole && slash + 1 < storage_.size()) {
        dir_ = AT_FDCWD;
        name_ = storage_.c_str();
        return true;
    }
    const char* dir = ".";
    if (slash != std::string::npos) {
        // Cuts storage_ in two in place: "a/b" becomes "a" for the directory and "b" for name_.
        storage_[slash] = '\0';
        dir = slash == 0 ? "/" : storage_.c_str();
    }
    name_ = storage_.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    dir_ = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    owned_ = dir_ >= 0;
    return owned_;
}

bool location::findtoopen(const char* path) noexcept { return resolve(path, true); }

void location::clear() noexcept
{
    if (owned_)
        ::close(dir_);
    dir_ = -1;
    owned_ = false;
    removal_ = nullptr;
    name_ = nullptr;
}

#endif

}  // namespace plat
