// The system's own words for why a call failed ("Permission denied"), for
// the lines that report it.
#pragma once

#include <string>

namespace plat {

// The text of the error errno holds (POSIX), or of the thread's last error
// (Windows).  To be called right after the failing call.
std::string lasterror();

}  // namespace plat
