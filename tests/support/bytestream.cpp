/*
 * Puts test bytes behind a FILE*, either in a temporary file or over the object's own copy of
 * them, and counts open descriptors through /proc.
 */
#include "bytestream.h"

#include <filesystem>
#include <stdexcept>

const char* kindname(streamkind kind) { return kind == streamkind::file ? "file" : "memory"; }

std::ostream& operator<<(std::ostream& out, streamkind kind) { return out << kindname(kind); }

bytestream::bytestream(const std::string& bytes, streamkind kind) : bytes_(bytes)
{
    if (kind == streamkind::file) {
        file_ = filehold(std::tmpfile());
        // Writing leaves the offset at the end, so the seek brings the reader back to the first
        // byte.
        if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
            std::fseek(file_.get(), 0, SEEK_SET) != 0)
            throw std::runtime_error("cannot make a temporary file");
    } else {
        // fmemopen wants a buffer of at least one byte; an empty stream is a
        // one-byte buffer whose only byte is already consumed.
        if (bytes_.empty()) {
            bytes_.push_back('\0');
            file_ = filehold(fmemopen(bytes_.data(), bytes_.size(), "r"));
            if (file_)
                std::fgetc(file_.get());
        } else {
            file_ = filehold(fmemopen(bytes_.data(), bytes_.size(), "r"));
        }
        if (!file_)
            throw std::runtime_error("cannot make a memory stream");
    }
}

int openfdcount()
{
    // The listing's own descriptor is counted too, so compare two counts instead of reading one as
    // exact. When /proc/self/fd cannot be listed, the result is 0.
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}
