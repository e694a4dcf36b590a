// How many bitmaps are encoded at once: the NOLVARCONV_JOBS setting.
#pragma once

// The number of jobs the text value asks for: a number from 1 to maxjobs
// written in the digits 0 to 9 alone (leading zeros allowed; no sign, no
// blank, nothing else).  0 when the value is not one.
unsigned parsejobs(const char* value) noexcept;

constexpr unsigned maxjobs = 1024;

// The number of jobs for this run: NOLVARCONV_JOBS when it is set, else the
// processors the process may run on.  An empty value counts as not set, as
// the shell's "NOLVARCONV_JOBS= tool" means; any other value that is not a
// number of jobs gets one line on standard error and the default.
unsigned jobsforrun() noexcept;
