// The fault seam of the test-only builds of the three tools.  Those builds
// link this object, wrap the C library's allocation and file-system calls
// with -Wl,--wrap=<name> (so every call the tools' code and the statically
// linked libpng make goes through the __wrap_ functions below) and replace
// operator new and delete.  Each call made while the tool's own main runs is
// counted; chosen calls can be made to fail as they would on a machine out
// of memory, out of disk space or denying access.
//
// Environment:
//   FAULT_FAIL_AT=N[,M...]  these call numbers fail (counting from 1)
//   FAULT_ONLY=name         count only the calls of this name (malloc, new,
//                           fopen, rename, ...): N is the N-th such call
//   FAULT_COUNT_FILE=f      appends "failed N name site detail" to f for
//                           each call failed, and "calls N" when main returns
//   FAULT_TRACE=1           also appends "call N name site detail" for every
//                           call counted
//   FAULT_ERRNO=E           the calls of FAULT_FAIL_AT fail with errno E (a
//                           name such as ENOENT) instead of their usual error
//   FAULT_DENY=name:E[,...] every call of that name fails with errno E, as on
//                           a system that has no such thing; uncounted, so
//                           the numbering stays that of the calls made.
//                           Besides the call names: "openat.tmpfile" (an
//                           unnamed file), "proc" (any path under /proc, as
//                           where /proc is not mounted)
//   FAULT_WORKERS=1         count only the calls of threads other than the
//                           one running main (the encoding workers); which
//                           worker makes the N-th call may differ from run
//                           to run
//
// The site is where the call was made, as object file name and offset (the
// same in every run of one build; addr2line -e <tool> <offset> names the
// line); the detail is the path the call names, or "-".
//
// The tool's main is compiled as faulttoolmain (-Dmain=faulttoolmain); the
// main here arms the counting around it, so calls made before main (static
// initialisation) and after it (exit handlers, the sanitizers' reports) are
// neither counted nor failed, and the numbering is the same in every run.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

int faulttoolmain(int argc, char** argv);

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
std::FILE* __real_fopen(const char* path, const char* mode);
std::FILE* __real_fdopen(int fd, const char* mode);
std::size_t __real_fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
std::size_t __real_fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
int __real_fseek(std::FILE* stream, long offset, int whence);
int __real_fseeko(std::FILE* stream, off_t offset, int whence);
long __real_ftell(std::FILE* stream);
off_t __real_ftello(std::FILE* stream);
int __real_fclose(std::FILE* stream);
int __real_fflush(std::FILE* stream);
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_read(int fd, void* buffer, std::size_t size);
DIR* __real_opendir(const char* path);
struct dirent* __real_readdir(DIR* dir);
int __real_closedir(DIR* dir);
int __real_stat(const char* path, struct stat* st);
int __real_lstat(const char* path, struct stat* st);
int __real_fstat(int fd, struct stat* st);
int __real_access(const char* path, int mode);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_remove(const char* path);
int __real_openat(int dir, const char* path, int flags, ...);
DIR* __real_fdopendir(int fd);
int __real_fstatat(int dir, const char* path, struct stat* st, int flags);
int __real_faccessat(int dir, const char* path, int mode, int flags);
int __real_linkat(int fromdir, const char* from, int todir, const char* to, int flags);
int __real_renameat(int fromdir, const char* from, int todir, const char* to);
int __real_renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_mkdir(const char* path, mode_t mode);
int __real_mkdirat(int dir, const char* path, mode_t mode);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
int __real_fcntl(int fd, int command, ...);
int __real_ioctl(int fd, unsigned long request, ...);
ssize_t __real_flistxattr(int fd, char* list, std::size_t size);
ssize_t __real_llistxattr(const char* path, char* list, std::size_t size);
ssize_t __real_fgetxattr(int fd, const char* name, void* value, std::size_t size);
ssize_t __real_lgetxattr(const char* path, const char* name, void* value, std::size_t size);
int __real_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
int __real_fremovexattr(int fd, const char* name);
int __real_setrlimit(int resource, const struct rlimit* limit);
long __real_syscall(long number, ...);
}

namespace {

std::atomic<bool> armed = false;
std::atomic<unsigned long> counted = 0;
bool workersonly = false;
pthread_t mainthread;
constexpr int maxfailing = 16;
unsigned long failing[maxfailing];  // the call numbers to fail
int failingcount = 0;
const char* only = nullptr;
const char* reportpath = nullptr;
bool tracing = false;
int failerror = 0;  // FAULT_ERRNO, or 0 for each call's usual error

// FAULT_DENY: the names denied and the error each fails with.
constexpr int maxdenied = 16;
struct denial {
    char name[32];
    int error;
};
denial denied[maxdenied];
int deniedcount = 0;

int errnonamed(const char* name)
{
    static const struct {
        const char* name;
        int error;
    } known[] = {{"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}, {"EPERM", EPERM},   {"EXDEV", EXDEV},
                 {"ENOENT", ENOENT},         {"EACCES", EACCES}, {"ENOSYS", ENOSYS}, {"EISDIR", EISDIR},
                 {"ENOSPC", ENOSPC},         {"EIO", EIO},       {"EMFILE", EMFILE}, {"ENOTTY", ENOTTY},
                 {"EMLINK", EMLINK},         {"ENODATA", ENODATA}, {"ENAMETOOLONG", ENAMETOOLONG},
                 {"ENOTDIR", ENOTDIR},       {"ELOOP", ELOOP},   {"EROFS", EROFS},   {"EDQUOT", EDQUOT},
                 {"ENOMEM", ENOMEM}};
    for (const auto& k : known)
        if (std::strcmp(k.name, name) == 0)
            return k.error;
    return EIO;
}

void report(const char* text);

// True, with errno set, when calls of name are denied; with FAULT_TRACE a
// line "denied - name" tells the calls so refused.
bool isdenied(const char* name)
{
    for (int i = 0; i < deniedcount; ++i) {
        if (std::strcmp(denied[i].name, name) == 0) {
            if (tracing && armed) {
                char line[64];
                std::snprintf(line, sizeof line, "denied - %s\n", name);
                report(line);
            }
            errno = denied[i].error;
            return true;
        }
    }
    return false;
}

// A path under /proc while "proc" is denied.
bool procdenied(const char* path) { return path && std::strncmp(path, "/proc/", 6) == 0 && isdenied("proc"); }

// One line onto the report, with the unwrapped calls and no allocation.
void report(const char* text)
{
    if (!reportpath)
        return;
    int fd = __real_open(reportpath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    std::size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n <= 0)
            break;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
    __real_close(fd);
}

// "file+0xoffset" of a code address, the same in every run whatever the
// addresses the objects are loaded at.
void describesite(const void* site, char* text, std::size_t size)
{
    Dl_info info;
    if (!dladdr(site, &info) || !info.dli_fname || !info.dli_fbase) {
        std::snprintf(text, size, "?");
        return;
    }
    const char* file = std::strrchr(info.dli_fname, '/');
    file = file ? file + 1 : info.dli_fname;
    auto offset = reinterpret_cast<std::uintptr_t>(site) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::snprintf(text, size, "%s+0x%lx", file, static_cast<unsigned long>(offset));
}

void reportcall(const char* kind, unsigned long number, const char* name, const void* site, const char* detail)
{
    char where[256];
    describesite(site, where, sizeof where);
    char line[1400];
    std::snprintf(line, sizeof line, "%s %lu %s %s %s\n", kind, number, name, where, detail ? detail : "-");
    report(line);
}

// Counts one call of name made at site; true when it is one to fail, with
// errno set to the error a real failure of that call would give.
bool fails(const char* name, int error, const void* site, const char* detail = nullptr)
{
    if (!armed || (only && std::strcmp(only, name) != 0))
        return false;
    if (workersonly && pthread_equal(pthread_self(), mainthread))
        return false;
    const unsigned long number = ++counted;
    if (tracing)
        reportcall("call", number, name, site, detail);
    for (int i = 0; i < failingcount; ++i) {
        if (failing[i] == number) {
            reportcall("failed", number, name, site, detail);
            errno = failerror ? failerror : error;
            return true;
        }
    }
    return false;
}

// A stream whose read or write failed says so through ferror, as after a
// real failure (glibc keeps the indicator in the FILE's flag word).
void seterror(std::FILE* stream)
{
    if (stream)
        stream->_flags |= _IO_ERR_SEEN;
}

void* allocate(std::size_t size, const void* site)
{
    if (fails("new", ENOMEM, site))
        return nullptr;
    return __real_malloc(size ? size : 1);
}

void* allocatealigned(std::size_t size, std::align_val_t alignment, const void* site)
{
    if (fails("new", ENOMEM, site))
        return nullptr;
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* block = nullptr;
    return posix_memalign(&block, align, size ? size : 1) == 0 ? block : nullptr;
}

// The mode argument of open and openat, present only when a file may be created.
mode_t creationmode(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

bool creating(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

int main(int argc, char** argv)
{
    if (const char* at = std::getenv("FAULT_FAIL_AT")) {
        char* end = nullptr;
        for (; *at && failingcount < maxfailing; at = *end == ',' ? end + 1 : end) {
            failing[failingcount++] = std::strtoul(at, &end, 10);
            if (end == at)
                break;
        }
    }
    const char* name = std::getenv("FAULT_ONLY");
    only = name && *name ? name : nullptr;
    reportpath = std::getenv("FAULT_COUNT_FILE");
    const char* trace = std::getenv("FAULT_TRACE");
    tracing = trace && *trace;
    if (const char* error = std::getenv("FAULT_ERRNO"); error && *error)
        failerror = errnonamed(error);
    if (const char* deny = std::getenv("FAULT_DENY")) {
        while (*deny && deniedcount < maxdenied) {
            const char* colon = std::strchr(deny, ':');
            if (!colon)
                break;
            const char* end = std::strchr(colon, ',');
            std::size_t namelength = static_cast<std::size_t>(colon - deny);
            char error[32] = "";
            std::size_t errorlength = end ? static_cast<std::size_t>(end - colon - 1) : std::strlen(colon + 1);
            if (namelength < sizeof denied[0].name && errorlength < sizeof error) {
                std::memcpy(denied[deniedcount].name, deny, namelength);
                denied[deniedcount].name[namelength] = '\0';
                std::memcpy(error, colon + 1, errorlength);
                error[errorlength] = '\0';
                denied[deniedcount++].error = errnonamed(error);
            }
            deny = end ? end + 1 : colon + 1 + errorlength;
        }
    }

    const char* workers = std::getenv("FAULT_WORKERS");
    workersonly = workers && *workers;
    mainthread = pthread_self();

    armed = true;
    int status = faulttoolmain(argc, argv);
    armed = false;

    char line[64];
    std::snprintf(line, sizeof line, "calls %lu\n", counted.load());
    report(line);
    return status;
}

extern "C" {

void* __wrap_malloc(std::size_t size)
{
    return fails("malloc", ENOMEM, __builtin_return_address(0)) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    return fails("calloc", ENOMEM, __builtin_return_address(0)) ? nullptr : __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size)
{
    return fails("realloc", ENOMEM, __builtin_return_address(0)) ? nullptr : __real_realloc(block, size);
}

std::FILE* __wrap_fopen(const char* path, const char* mode)
{
    bool reading = mode[0] == 'r' && !std::strchr(mode, '+');
    if (fails("fopen", reading ? EACCES : ENOSPC, __builtin_return_address(0), path))
        return nullptr;
    return __real_fopen(path, mode);
}

std::FILE* __wrap_fdopen(int fd, const char* mode)
{
    return fails("fdopen", ENOMEM, __builtin_return_address(0)) ? nullptr : __real_fdopen(fd, mode);
}

std::size_t __wrap_fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream)
{
    if (fails("fread", EIO, __builtin_return_address(0))) {
        seterror(stream);
        return 0;
    }
    return __real_fread(buffer, size, count, stream);
}

ssize_t __wrap_read(int fd, void* buffer, std::size_t size)
{
    return fails("read", EIO, __builtin_return_address(0)) ? -1 : __real_read(fd, buffer, size);
}

// Console text is no file-system call: the compiler turns some printf and
// fprintf calls into fwrite, and those go through uncounted.
std::size_t __wrap_fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream)
{
    if (stream != stdout && stream != stderr && fails("fwrite", ENOSPC, __builtin_return_address(0))) {
        seterror(stream);
        return 0;
    }
    return __real_fwrite(buffer, size, count, stream);
}

int __wrap_fseek(std::FILE* stream, long offset, int whence)
{
    return fails("fseek", EIO, __builtin_return_address(0)) ? -1 : __real_fseek(stream, offset, whence);
}

int __wrap_fseeko(std::FILE* stream, off_t offset, int whence)
{
    return fails("fseeko", EIO, __builtin_return_address(0)) ? -1 : __real_fseeko(stream, offset, whence);
}

long __wrap_ftell(std::FILE* stream)
{
    return fails("ftell", EIO, __builtin_return_address(0)) ? -1 : __real_ftell(stream);
}

off_t __wrap_ftello(std::FILE* stream)
{
    return fails("ftello", EIO, __builtin_return_address(0)) ? -1 : __real_ftello(stream);
}

// A close that reports an error has still closed the stream.
int __wrap_fclose(std::FILE* stream)
{
    if (fails("fclose", EIO, __builtin_return_address(0))) {
        __real_fclose(stream);
        errno = EIO;
        return EOF;
    }
    return __real_fclose(stream);
}

// A failed flush leaves the data in the buffer, as a full disk does.
int __wrap_fflush(std::FILE* stream)
{
    if (fails("fflush", ENOSPC, __builtin_return_address(0))) {
        seterror(stream);
        return EOF;
    }
    return __real_fflush(stream);
}

int __wrap_open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = creationmode(flags, args);
    va_end(args);
    if (procdenied(path) || fails("open", creating(flags) ? ENOSPC : EACCES, __builtin_return_address(0), path))
        return -1;
    return __real_open(path, flags, mode);
}

int __wrap_close(int fd)
{
    if (fails("close", EIO, __builtin_return_address(0))) {
        __real_close(fd);
        errno = EIO;
        return -1;
    }
    return __real_close(fd);
}

DIR* __wrap_opendir(const char* path)
{
    return fails("opendir", EACCES, __builtin_return_address(0), path) ? nullptr : __real_opendir(path);
}

struct dirent* __wrap_readdir(DIR* dir)
{
    return fails("readdir", EIO, __builtin_return_address(0)) ? nullptr : __real_readdir(dir);
}

int __wrap_closedir(DIR* dir)
{
    if (fails("closedir", EIO, __builtin_return_address(0))) {
        __real_closedir(dir);
        errno = EIO;
        return -1;
    }
    return __real_closedir(dir);
}

int __wrap_stat(const char* path, struct stat* st)
{
    return fails("stat", EACCES, __builtin_return_address(0), path) ? -1 : __real_stat(path, st);
}

int __wrap_lstat(const char* path, struct stat* st)
{
    return fails("lstat", EACCES, __builtin_return_address(0), path) ? -1 : __real_lstat(path, st);
}

int __wrap_fstat(int fd, struct stat* st)
{
    return fails("fstat", EIO, __builtin_return_address(0)) ? -1 : __real_fstat(fd, st);
}

int __wrap_access(const char* path, int mode)
{
    if (procdenied(path) || isdenied("access"))
        return -1;
    return fails("access", EACCES, __builtin_return_address(0), path) ? -1 : __real_access(path, mode);
}

int __wrap_rename(const char* from, const char* to)
{
    return fails("rename", EIO, __builtin_return_address(0), to) ? -1 : __real_rename(from, to);
}

int __wrap_unlink(const char* path)
{
    return fails("unlink", EIO, __builtin_return_address(0), path) ? -1 : __real_unlink(path);
}

int __wrap_remove(const char* path)
{
    return fails("remove", EIO, __builtin_return_address(0), path) ? -1 : __real_remove(path);
}

// The calls relative to a directory descriptor name the entry within it.
int __wrap_openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = creationmode(flags, args);
    va_end(args);
    if (procdenied(path) || ((flags & O_TMPFILE) == O_TMPFILE && isdenied("openat.tmpfile")))
        return -1;
    if (fails("openat", creating(flags) ? ENOSPC : EACCES, __builtin_return_address(0), path))
        return -1;
    return __real_openat(dir, path, flags, mode);
}

DIR* __wrap_fdopendir(int fd)
{
    return fails("fdopendir", ENOMEM, __builtin_return_address(0)) ? nullptr : __real_fdopendir(fd);
}

int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags)
{
    return fails("fstatat", EACCES, __builtin_return_address(0), path) ? -1 : __real_fstatat(dir, path, st, flags);
}

int __wrap_faccessat(int dir, const char* path, int mode, int flags)
{
    return fails("faccessat", EACCES, __builtin_return_address(0), path) ? -1
                                                                         : __real_faccessat(dir, path, mode, flags);
}

int __wrap_linkat(int fromdir, const char* from, int todir, const char* to, int flags)
{
    if (procdenied(from) || isdenied("linkat"))
        return -1;
    return fails("linkat", ENOSPC, __builtin_return_address(0), to) ? -1
                                                                    : __real_linkat(fromdir, from, todir, to, flags);
}

int __wrap_renameat(int fromdir, const char* from, int todir, const char* to)
{
    return fails("renameat", EIO, __builtin_return_address(0), to) ? -1 : __real_renameat(fromdir, from, todir, to);
}

int __wrap_renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags)
{
    if (isdenied("renameat2"))
        return -1;
    return fails("renameat2", EIO, __builtin_return_address(0), to) ? -1
                                                                    : __real_renameat2(fromdir, from, todir, to, flags);
}

int __wrap_unlinkat(int dir, const char* path, int flags)
{
    if (isdenied("unlinkat"))
        return -1;
    return fails("unlinkat", EIO, __builtin_return_address(0), path) ? -1 : __real_unlinkat(dir, path, flags);
}

int __wrap_mkdir(const char* path, mode_t mode)
{
    return fails("mkdir", ENOSPC, __builtin_return_address(0), path) ? -1 : __real_mkdir(path, mode);
}

int __wrap_mkdirat(int dir, const char* path, mode_t mode)
{
    return fails("mkdirat", ENOSPC, __builtin_return_address(0), path) ? -1 : __real_mkdirat(dir, path, mode);
}

int __wrap_fchmod(int fd, mode_t mode)
{
    return fails("fchmod", EIO, __builtin_return_address(0)) ? -1 : __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    return fails("fchown", EPERM, __builtin_return_address(0)) ? -1 : __real_fchown(fd, owner, group);
}

// Every command the tools give takes an int or nothing.
int __wrap_fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    int argument = va_arg(args, int);
    va_end(args);
    return fails("fcntl", EIO, __builtin_return_address(0)) ? -1 : __real_fcntl(fd, command, argument);
}

// The tools ask only for a directory's flags (FS_IOC_GETFLAGS), whose
// argument is a pointer.
int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (isdenied("ioctl") || fails("ioctl", ENOTTY, __builtin_return_address(0)))
        return -1;
    return __real_ioctl(fd, request, argument);
}

ssize_t __wrap_flistxattr(int fd, char* list, std::size_t size)
{
    if (isdenied("flistxattr") || fails("flistxattr", EIO, __builtin_return_address(0)))
        return -1;
    return __real_flistxattr(fd, list, size);
}

ssize_t __wrap_llistxattr(const char* path, char* list, std::size_t size)
{
    if (procdenied(path) || isdenied("llistxattr") || fails("llistxattr", EACCES, __builtin_return_address(0)))
        return -1;
    return __real_llistxattr(path, list, size);
}

ssize_t __wrap_fgetxattr(int fd, const char* name, void* value, std::size_t size)
{
    if (isdenied("fgetxattr") || fails("fgetxattr", EIO, __builtin_return_address(0), name))
        return -1;
    return __real_fgetxattr(fd, name, value, size);
}

ssize_t __wrap_lgetxattr(const char* path, const char* name, void* value, std::size_t size)
{
    if (procdenied(path) || isdenied("lgetxattr") || fails("lgetxattr", EACCES, __builtin_return_address(0), name))
        return -1;
    return __real_lgetxattr(path, name, value, size);
}

int __wrap_fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    if (isdenied("fsetxattr") || fails("fsetxattr", EPERM, __builtin_return_address(0), name))
        return -1;
    return __real_fsetxattr(fd, name, value, size, flags);
}

int __wrap_fremovexattr(int fd, const char* name)
{
    if (isdenied("fremovexattr") || fails("fremovexattr", EPERM, __builtin_return_address(0), name))
        return -1;
    return __real_fremovexattr(fd, name);
}

int __wrap_setrlimit(int resource, const struct rlimit* limit)
{
    if (isdenied("setrlimit") || fails("setrlimit", EPERM, __builtin_return_address(0)))
        return -1;
    return __real_setrlimit(resource, limit);
}

// The tools make one call by its number (listing attributes relative to a
// directory); its arguments are passed on as they came.
long __wrap_syscall(long number, ...)
{
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& argument : a)
        argument = va_arg(args, long);
    va_end(args);
    if (isdenied("syscall") || fails("syscall", EIO, __builtin_return_address(0)))
        return -1;
    return __real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"

// Every form of operator new is counted as "new"; the throwing forms throw
// std::bad_alloc when failed, the others return null.  Memory comes from
// the unwrapped malloc (the sanitizer's, in the sanitizer build) and goes
// back with free.
void* operator new(std::size_t size)
{
    void* block = allocate(size, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    void* block = allocate(size, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, __builtin_return_address(0));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* block = allocatealigned(size, alignment, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    void* block = allocatealigned(size, alignment, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocatealigned(size, alignment, __builtin_return_address(0));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocatealigned(size, alignment, __builtin_return_address(0));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
