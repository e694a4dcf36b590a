// Streams over in-memory bytes for the reader tests: a real temporary file
// (what the tools read) or a memory stream (no descriptor behind it, and no
// seeking past its end), both positioned at the first byte.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "filehold.h"

enum class streamkind { file, memory };

const char* kindname(streamkind kind);
std::ostream& operator<<(std::ostream& out, streamkind kind);

class bytestream {
public:
    bytestream(const std::string& bytes, streamkind kind);
    bytestream(const bytestream&) = delete;
    bytestream& operator=(const bytestream&) = delete;

    std::FILE* get() const { return file_.get(); }
    long position() const { return std::ftell(file_.get()); }

private:
    std::string bytes_;  // the memory stream's buffer; must outlive it
    filehold file_;
};

// Number of descriptors this process holds open (to see that loaders close
// their files on every path).
int openfdcount();
