/*
 * Builds asset files as byte strings from the inside out: makebitmap lays out padded pixels,
 * pbmprecord puts a header and chunks around them, and pbmastream joins finished records behind a
 * head. Numbers go through le32, so the host's byte order doesn't matter. An option replaces a
 * stored tag, size or count without adjusting the bytes it describes, which is how damaged files
 * come about.
 */
#include "assetwriter.h"

#include <cstdio>

#include "filehold.h"
#include "platform.h"

namespace assetwriter {

std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string chunk(std::uint32_t tag, const std::string& payload, std::optional<std::uint32_t> size)
{
    // A given size changes only the stored number: an empty payload with size 0x7FFFFFFF still
    // yields just 8 bytes. Odd payloads get no padding.
    std::string bytes = le32(tag);
    bytes += le32(size.value_or(static_cast<std::uint32_t>(payload.size())));
    bytes += payload;
    return bytes;
}

storedbitmap makebitmap(std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint8_t(std::uint32_t x, std::uint32_t y)>& pixel, std::uint32_t flags,
                        std::optional<std::int32_t> paletteIndex, std::uint8_t padbyte)
{
    storedbitmap image;
    image.width = width;
    image.height = height;
    image.flags = flags;
    image.paletteIndex = paletteIndex;
    std::uint32_t stride = (width + 3u) & ~3u;
    // The dimensions are already set, so an empty picture keeps its width or height and has no
    // pixels.
    if (width == 0 || height == 0)
        return image;
    // Padding keeps padbyte: a 5 by 3 picture takes 24 bytes, three of them padding in each row.
    image.pixels.assign(static_cast<std::size_t>(stride) * height, padbyte);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * stride + x] = pixel(x, y);
    return image;
}

std::string pbmprecord(const storedbitmap& image, const recordoptions& options)
{
    std::string bytes = le32(options.magic.value_or(tagPBMP));
    // The header is 36 bytes long, so with no beforedata the pixels start at offset 44.
    bytes += std::string(16, static_cast<char>(options.carriedbyte));
    bytes += le32(image.width);
    bytes += le32(image.height);
    bytes += std::string(4, static_cast<char>(options.carriedbyte));
    bytes += le32(image.flags);
    bytes += options.beforedata;
    bytes += le32(options.datatag.value_or(tagdata));
    bytes += le32(options.datasize.value_or(static_cast<std::uint32_t>(image.pixels.size())));
    bytes.append(image.pixels.begin(), image.pixels.end());
    // Only a missing index drops the chunk; -1 is written, as 0xFFFFFFFF.
    if (image.paletteIndex)
        bytes += chunk(tagPiDX, le32(static_cast<std::uint32_t>(*image.paletteIndex)), options.pidxsize);
    bytes += options.trailing;
    return bytes;
}

std::string pbmastream(const std::vector<std::string>& records, const streamoptions& options)
{
    std::string body = le32(options.headtag.value_or(taghead));
    // Eight covers the count word and word2. Bytes in afterhead lie outside the head unless
    // headsize is raised, as 16 does for one empty chunk.
    body += le32(options.headsize.value_or(8));
    body += le32(options.countword.value_or(static_cast<std::uint32_t>(records.size())));
    body += le32(options.word2);
    body += options.afterhead;
    for (const std::string& record : records)
        body += record;
    std::string bytes = le32(options.pbmatag.value_or(tagPBMA));
    bytes += le32(options.pbmasize.value_or(static_cast<std::uint32_t>(body.size())));
    return bytes + body;
}

std::string pbmastream(const std::vector<std::string>& records, std::optional<std::uint32_t> countword,
                       const std::string& afterhead)
{
    streamoptions options;
    options.countword = countword;
    options.afterhead = afterhead;
    return pbmastream(records, options);
}

std::uint8_t fontblockbyte(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }

std::string fontfilebytes(const std::string& stream, std::size_t blocksize)
{
    std::string bytes(blocksize, '\0');
    for (std::size_t i = 0; i < blocksize; ++i)
        bytes[i] = static_cast<char>(fontblockbyte(i));
    return bytes + stream;
}

bool writefile(const std::string& path, const std::string& bytes)
{
    filehold file = openheld(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // close stands first so that it runs even after a short write.
    return file.close() && written;
}

}  // namespace assetwriter
