// The words of --backup=CONTROL and VERSION_CONTROL, as cp takes them.
#pragma once

#include <string>

#include "backupname.h"

// The kind of backup a word asks for: "none" or "off", "simple" or "never",
// "numbered" or "t", "existing" or "nil", or any beginning of these that
// asks for one kind alone ("num", "ex").  False for any other word, the
// empty one included.
bool backupcontrol(const std::string& word, backups& kind);
