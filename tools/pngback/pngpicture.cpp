#include "pngpicture.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "inputbytes.h"

namespace {

// The largest PNG file taken for a bitmap: room for every pixel stored
// unpacked as 16-bit RGBA, with filter bytes and chunks, beyond a fixed
// allowance for what an editor adds (profiles, text, thumbnails).
std::size_t filelimit(const bitmap& image)
{
    constexpr std::uint64_t allowance = std::uint64_t{64} << 20;
    std::uint64_t pixels = static_cast<std::uint64_t>(image.width) * image.height;
    std::uint64_t limit = allowance + 9 * pixels;
    constexpr std::uint64_t most = SIZE_MAX / 2;
    return static_cast<std::size_t>(limit < most ? limit : most);
}

std::string sizetext(std::uint32_t width, std::uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

pictureoutcome readpngfile(const char* path, const bitmap& image, plat::bytebuffer& bytes,
                           std::string& problem) noexcept
{
    try {
        // A link at the PNG's name is not followed: it could lead to a
        // picture only the runner may read, and put it into the file.
        switch (plat::readinputnolink(path, filelimit(image), bytes)) {
        case plat::readoutcome::absent: return pictureoutcome::absent;
        case plat::readoutcome::unreadable:
            problem = errno == ELOOP ? "a symbolic link: not read (links are not followed for PNGs)"
                                     : "cannot be read (not a regular file, or no access)";
            return pictureoutcome::problem;
        case plat::readoutcome::read: return pictureoutcome::decoded;
        case plat::readoutcome::toolarge:
            problem = "too large a file for a " + sizetext(image.width, image.height) + " picture";
            return pictureoutcome::problem;
        case plat::readoutcome::failed: problem = "cannot be read (read error)"; return pictureoutcome::problem;
        case plat::readoutcome::outofmemory: problem = "cannot be read (out of memory)"; return pictureoutcome::problem;
        }
        return pictureoutcome::problem;
    } catch (const std::exception&) {
        // Out of memory: the caller says so (an empty problem), for a text
        // cannot be had now.
        problem.clear();
        return pictureoutcome::problem;
    }
}

pictureoutcome decodepicture(const plat::bytebuffer& bytes, const bitmap& image, pngio::rgbaimage& picture,
                             pngio::rowsink& sink, std::string& problem) noexcept
{
    try {
        // A picture larger than the bitmap is refused after its header,
        // before its pixels take any memory.
        pngio::decodelimits limits;
        limits.maxwidth = image.width;
        limits.maxheight = image.height;
        pngio::decodeoutcome decoded = pngio::decoderows(bytes.data(), bytes.size(), limits, picture, sink);
        if (!decoded && decoded.failure != pngio::decodefailure::toolarge) {
            problem = decoded.describe();
            return pictureoutcome::problem;
        }
        if (!decoded || picture.width != image.width || picture.height != image.height) {
            problem = sizetext(picture.width, picture.height) + " pixels, but its bitmap is " +
                      sizetext(image.width, image.height) +
                      ": a change of size cannot be put back (the file's headers would change)";
            return pictureoutcome::problem;
        }
        return pictureoutcome::decoded;
    } catch (const std::exception&) {
        problem.clear();
        return pictureoutcome::problem;
    }
}
