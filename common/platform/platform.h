// The small layer between the tools and the operating system: directory
// listing, opening inputs and the process's standard streams.  Paths are
// composed with backslashes everywhere in the tools, so the console text is
// the same on every platform; on POSIX the layer turns each backslash into
// '/' at the moment it asks the system by name.
//
// On POSIX the names the tools compose are text for the console only: every
// directory is held open while its entries are dealt with (see dirscope.h),
// and each call about an entry is made relative to it, so a tree changed
// while a tool runs cannot lead a read or a write elsewhere.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

// The path as the operating system wants it (backslashes become '/' on POSIX).
std::string nativepath(const char* path);

// What a backslash of a composed path stands for on this system.
#ifdef _WIN32
constexpr char nativeseparator = '\\';
#else
constexpr char nativeseparator = '/';
#endif

// Opens the input file at path for reading ("rb").  Only a regular file is
// accepted (a link to one included): a FIFO, a device or a directory is
// refused without waiting for it, and so is a regular file whose reads
// would wait (a kernel's message queue with nothing new); the file stays
// non-blocking while it is read, so one that runs dry later fails to read
// instead of making the run wait.  On POSIX the file is found
// through the directory the walk holds open when path lies in it.
std::FILE* openinput(const char* path);

// Opens the input file at path as openinput does, but a symbolic link at
// its name is not followed: such a name gives null with errno ELOOP, as
// does, on Windows, a name that is a reparse point.  For the files one user
// hands another's run (pngback's PNGs), where following a link could show
// the runner's files to whoever made the link.
std::FILE* openinputnolink(const char* path);

#ifndef _WIN32
// The same as a descriptor, without a stream, with the file's size as it
// was opened; -1 with errno set as for openinputnolink.  The caller closes
// it.
int openinputnolinkfd(const char* path, long long& size);
#endif

// fopen on the native form of path, for files the tools do not read as
// inputs (the tests' own files).
std::FILE* openfile(const char* path, const char* mode);

// Called first in main: any of the standard descriptors 0, 1 and 2 that is
// closed is opened on the null device, so that no file the tool opens can
// take its number and receive console text.  When that cannot be done a
// line says so on standard error, if it is open, and false is returned; the
// tool must then not go on.
bool guardstdio();

// Raises the soft limit on open descriptors toward wanted, as far as the
// hard limit allows, and returns the soft limit in force afterwards.
unsigned long raisedescriptorlimit(unsigned long wanted);

// The calling process's id, for the names of temporary files.
unsigned long processid();

// Called first in main: keeps freed heap memory for the next output file
// instead of returning it to the system after every PNG.
void keepheap();

// For a run that reads file after file into buffers of much the same
// sizes (pngback): freed blocks of up to 32 MiB stay in the heap for the
// next allocations, and so does its free top up to 64 MiB, so the next
// file uses the pages the last one touched instead of faulting fresh ones
// in.  A larger block still goes back to the system when freed.
void keepfreedmemory();

enum class entrykind { file, directory, other };

struct findentry {
    const char* name = nullptr;  // the entry's full name; valid until the next fetch
    entrykind kind = entrykind::other;
};

// One open directory listing.  It holds the directory open until it is
// closed, so that the entries it delivers can be dealt with relative to it.
class listing {
public:
    listing() = default;
    listing(const listing&) = delete;
    listing& operator=(const listing&) = delete;
    ~listing() { close(); }

    // Opens the listing from a search text of the form "<dir>\*" and
    // delivers the first entry.  With a parent, the directory is the entry
    // name of the parent's listing, opened through the parent and refused
    // when it is no longer a directory itself (a link put in its place);
    // the search text then only serves where the system lists by name.
    // name and searchtext must stay as they are while the listing is open:
    // a suspended listing is opened again by them.
    bool open(listing* parent, const char* name, const char* searchtext, findentry& first);
    bool next(findentry& entry);
    void close();

    // The directory's descriptor (POSIX), -1 when closed or suspended.
    int descriptor() const;

    // Lets go of the directory's descriptor, keeping the place reached in
    // the listing, where descriptors run short (POSIX; nothing elsewhere).
    void suspend();

    // Opens a suspended listing again through its parent (itself opened
    // again for the moment if it is suspended too), only if it is still the
    // same directory, and goes on from the place reached.  True when the
    // listing is open; false when it cannot be opened again.
    bool resume();

    // The nearest of this listing's ancestors, from the start directory
    // down, that holds a descriptor: the one to suspend first.  Null when
    // none does.
    listing* farthestheld();

    // Where what the output files learn about the directory is kept while
    // it is listed (see fsabilities.h).
    signed char* removalmemory() const { return &removal_; }

    // How many listings hold a descriptor at this moment.
    static int held();

    // Whether the listing stopped short: the last open, resume or next
    // failed for an error rather than at the end of the entries, or an
    // entry's kind could not be learnt (it was delivered as other).
    bool broken() const { return broken_; }

private:
    bool fetch(findentry& entry);
#ifndef _WIN32
    entrykind kindof(const char* name, unsigned char type) const;
    int reopen() const;
#endif

    void* handle_ = nullptr;
    std::string name_;  // storage for the current entry's name (Windows)
    listing* parent_ = nullptr;
    const char* entryname_ = nullptr;  // this directory's name in the parent's
    const char* search_ = nullptr;     // the search text it was opened with
    unsigned long long device_ = 0;    // what was opened, to know it again
    unsigned long long inode_ = 0;
    long position_ = 0;  // the place reached when suspended
    bool suspended_ = false;
    mutable signed char removal_ = 0;
    mutable bool broken_ = false;
};

}  // namespace plat
