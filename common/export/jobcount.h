// How many bitmaps are encoded at once: the NOLVARCONV_JOBS setting.
#pragma once

// The number of jobs the text value asks for: a decimal number from 1 to
// maxjobs, blanks around it allowed.  0 when the value is not one.
unsigned parsejobs(const char* value) noexcept;

constexpr unsigned maxjobs = 1024;

// The number of jobs for this run: NOLVARCONV_JOBS when it is set (and not
// empty), else the processors the process may run on.  A value that is not
// a number of jobs gets one line on standard error and the default.
unsigned jobsforrun() noexcept;
