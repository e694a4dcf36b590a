// The name a replaced file is kept under, as GNU tools choose it: simple
// ("NAME~", the suffix taken from SIMPLE_BACKUP_SUFFIX when that is set),
// numbered ("NAME.~1~", "NAME.~2~", ..., one above the highest in the
// folder), or existing (numbered when the file has numbered backups
// already, else simple).
#pragma once

#include <string>

enum class backups { none, simple, numbered, existing };

struct backupchoice {
    std::string name;
    bool numbered = false;  // a numbered name, to be taken only while free
    std::string number;  // in decimal digits ("" before the first)
};

// The backup name of the file name in the folder dir (a descriptor on
// POSIX; on Windows name is the whole path and dir is not used).  kind is
// not none.  False when the folder cannot be listed for the numbered
// backups or memory runs short.
bool choosebackup(int dir, const char* name, backups kind, backupchoice& choice) noexcept;

// The numbered name one above choice's, after that one was found taken.
bool nextbackup(const char* name, backupchoice& choice) noexcept;
