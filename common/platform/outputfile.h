// A new output file, written where no one can see it and given the output
// name only once it is whole: the name holds either what stood there before
// or the complete new file, never anything in between, and nothing standing
// at the name is ever written through.
//
// On Linux the file has no name at all while it is written (O_TMPFILE), so
// nothing is left behind however the process ends.  Where the file system
// has no unnamed files, and on Windows, it is a temporary file beside the
// output, named ".conv<pid>-<n>.tmp" (a name no tool selects), which the
// signal and exit handlers remove (tempregistry.h).  A file that is to
// replace another is readable by its owner alone until it takes the old
// file's permissions, access list and extended attributes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>

#include "dirscope.h"
#endif
#include "backupname.h"
#include "fileidentity.h"
#include "filehold.h"

class outputfile {
public:
    outputfile() = default;
    outputfile(const outputfile&) = delete;
    outputfile& operator=(const outputfile&) = delete;
    ~outputfile() { discard(); }

    // Prepares the output at path (the tools' backslash form): refuses a
    // name taken by anything but a regular file that may be written, then
    // creates the new file in the same directory.  False when the name is
    // refused or the file cannot be created; nothing exists then.
    bool open(const char* path) noexcept;

    // The same for a file whose bytes are all at hand, to be written and
    // named at once: where the file is unnamed until it is named, the name
    // is not looked at now; it is taken by trying to link the file there,
    // and judged only when it is taken (refusedfirst() then tells whether
    // it was refused at that first look).  Saves a look at every free name.
    bool openlinkfirst(const char* path) noexcept;

    // After openlinkfirst: whether the name, at the first look taken at it,
    // was one the rules refuse, or one at which no file could be made (the
    // link, as that first look, failed as an open at the name would have:
    // a name too long, a directory removed or not writable, ...).  Looks now
    // when the name has not been looked at yet (a write that failed before
    // the file was named).
    bool refusedfirst() noexcept;

    // Before open: the file is to take a free name only.  A name taken when
    // the file is opened, or taken meanwhile when it is to be named, is
    // refused like any name the rules refuse, and what stands there is kept.
    void newonly() noexcept { newonly_ = true; }

    // Before commit: a file that the new one replaces is kept under its
    // backup name (backupname.h), as GNU tools keep a backup: a simple
    // backup replaces what stood at "<name>~", a numbered one takes the
    // next free number.  The backup name is given only once the new file
    // is in place: when the backup cannot be made, nothing is replaced,
    // and when the replace fails, an earlier backup stays as it was.
    void keepbackup(backups kind = backups::simple) noexcept { backup_ = kind; }

    // Before open: the file is to replace exactly the file of identity old
    // (one read earlier).  Should anything else stand at the name when the
    // file is named, or nothing, it is refused and what stands there kept:
    // a file changed meanwhile is not overwritten with what was made from
    // its former content.  Where the file system can exchange two names,
    // the new file is exchanged with the name and what came out is checked
    // once more, so that not even a file saved at the name a moment before
    // is lost: it is exchanged back.
    void replacesonly(const plat::fileidentity& old) noexcept { expected_ = old; }

    // Before open: the file is made from source, and may be read by no one
    // who may not read source: its permission bits are at most source's,
    // and it belongs to the runner (a file it replaces keeps its owner only
    // where that is source's owner).  Not for a file replacing source
    // itself, which keeps its own.
    void madefrom(const plat::fileidentity& source) noexcept
    {
        if (!source.known)
            return;
        limit_ = source.mode & 0777;
        sourceowner_ = source.owner;
        limited_ = true;
    }

    // After a commit that failed: whether it failed because the file to be
    // replaced (replacesonly) was no longer at the name, changed, replaced
    // or removed since it was read; what stands there now is kept.
    bool changedmeanwhile() const noexcept { return changed_; }

    std::FILE* file() const noexcept { return file_.get(); }

    // Gives the finished file the output name.  The name is judged again at
    // that moment: taken meanwhile by anything the rules refuse, it is kept
    // and false is returned; a file that may be replaced is replaced, and
    // the new file keeps its permission bits (and, where the process may set
    // them, its owner and group).  False also when writing or naming fails;
    // the new file is then removed and the name keeps what it held.
    bool commit() noexcept;

    // Closes and removes the new file, if there is one.
    void discard() noexcept;

private:
    bool create();
    bool place();
    void removetemp() noexcept;

    // The stream's buffer, given to it so that it need not ask the system
    // for the best size: one call less for every PNG.  Declared before the
    // holder, so it outlives the stream.
    char buffer_[65536];
    filehold file_;
    bool created_ = false;
    bool newonly_ = false;
    bool changed_ = false;
    backups backup_ = backups::none;
    plat::fileidentity expected_;
    char temp_[48] = "";  // the temporary file's name, while it has one
    bool limited_ = false;           // made from a source (madefrom)
    std::uint32_t limit_ = 0777;     // the permission bits the file may have at most
    std::uint64_t sourceowner_ = 0;  // the source's owner
#ifdef _WIN32
    std::string target_;    // the output path
    std::string temppath_;  // the temporary file's path
#else
    bool open(const char* path, bool linkfirst) noexcept;
    bool createnamed(int dir, mode_t mode);
    bool takefree();
    bool replace(const struct stat& old);
    bool keep(const struct stat& old) const;
    bool narrowerthan(const struct stat& old) const;
    bool guarded() const { return expected_.known || backup_ != backups::none; }
    bool mayremove(const struct stat& old) const;
    bool nametemp();
    int exchange(const struct stat& old);
    bool renameover(const struct stat& old);
    bool keepold(const char* from) const;
    bool isours(const char* name) const;
    bool stillold(const struct stat& old);
    bool sameas(const struct stat& st, bool changetime = false) const;

    plat::location where_;  // the output's directory and name
    int fd_ = -1;           // the new file, under the stream
    bool unnamed_ = false;  // the file has no name yet
    bool private_ = false;  // created readable by its owner alone
    mode_t made_ = 0;       // the permission bits asked for at creation
    int first_ = 0;         // what stood at the name when the file was created
    bool refusedfirst_ = false;  // and it was refused, when first looked at on naming
    struct stat stat_ {};   // and its status then
#endif
};
