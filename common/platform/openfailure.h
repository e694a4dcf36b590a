// The line that reports a file the tools could not open.
#pragma once

// Prints "unable to open <path> (<mode>)!" on standard output, mode being the
// fopen mode the file was wanted in ("rb" for inputs, "w+b" for PNGs).
void printopenfailure(const char* path, const char* mode);
