#include "assetfile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "allocgate.h"
#include "filehold.h"
#include "formattags.h"
#include "inputbytes.h"
#include "streamio.h"
#include "testseam.h"
#include "wildmatch.h"

bool assetkindof(const char* name, assetkind& kind)
{
    if (wildmatch("*.bmp", name))
        kind = assetkind::bitmap;
    else if (wildmatch("*.pba", name))
        kind = assetkind::array;
    else if (wildmatch("*.pft", name))
        kind = assetkind::font;
    else
        return false;
    return true;
}

namespace {

// Each record's rows lie inside the bytes read: the reader and the copy
// came from the same open file, so this fails only when the file changed
// between the two.
bool rowsinside(const bitmap& image, std::size_t size)
{
    if (image.width == 0 || image.height == 0)
        return true;
    if (image.pixelsat == bitmap::unknownoffset)
        return false;
    std::uint64_t last = image.pixelsat + static_cast<std::uint64_t>(image.height - 1) * image.stride + image.width;
    return last <= size && image.pixelsat + image.pixelsize <= size;
}

// Reads the container from the start of file, its records' pixels taken
// as pixels says.
bool readcontainer(std::FILE* file, assetfile& asset, pixelread pixels)
{
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    switch (asset.kind) {
    case assetkind::bitmap:
        asset.single = std::make_unique<bitmap>();
        if (!asset.single->read(file, pixels))
            return false;
        asset.records.push_back(asset.single.get());
        return true;
    case assetkind::array:
        asset.array = std::make_unique<bitmaparray>();
        if (!asset.array->read(file, pixels))
            return false;
        for (std::uint32_t i = 0; i < asset.array->count; ++i)
            asset.records.push_back(asset.array->entries[i]);
        return true;
    case assetkind::font:
        asset.font = std::make_unique<fontfile>();
        if (!asset.font->read(file, pixels))
            return false;
        for (std::uint32_t i = 0; i < asset.font->bitmaps.count; ++i)
            asset.records.push_back(asset.font->bitmaps.entries[i]);
        return true;
    }
    return false;
}

// Whether bytes carry the tag that files of kind begin with, at its place:
// a file without it is some other file under an asset extension, not a
// damaged asset file.
bool begins(const plat::bytebuffer& bytes, assetkind kind)
{
    const std::size_t at = kind == assetkind::font ? fontblocksize : 0;
    const std::uint32_t tag = kind == assetkind::bitmap ? tagPBMP : tagPBMA;
    return bytes.size() >= at + 4 && streamio::le32(bytes.data() + at) == tag;
}

}  // namespace

loadoutcome loadasset(const char* path, assetkind kind, assetfile& asset) noexcept
{
    asset.kind = kind;
    filehold file = inputheld(path);
    if (!file)
        return loadoutcome::unreadable;
    // The identity is taken before the first byte is read and compared with
    // the one after the last: a write in between would be in the file but
    // perhaps not in the bytes, and replacing the file would undo it.
    const plat::fileidentity before = plat::identify(file.get());
    if (!before.known)
        return loadoutcome::failed;
    // A file over the limit is refused from its size, unread.  The read
    // still bounds what it takes, should the file grow meanwhile.
    if (before.size > assetlimit)
        return loadoutcome::toolarge;
    testseam::reach("read", path);
    // The read takes the whole file and the read that finds its end at
    // once, so that the buffer is not grown and copied as the bytes come.
    switch (plat::readstream(file.get(), assetlimit, asset.bytes, static_cast<std::size_t>(before.size))) {
    case plat::readoutcome::read: break;
    case plat::readoutcome::toolarge: return loadoutcome::toolarge;
    case plat::readoutcome::outofmemory: return loadoutcome::outofmemory;
    default: return loadoutcome::failed;
    }
    // The records are read once more, by the converters' own readers: from
    // the bytes read (where the system can make a stream of them; the pixels
    // are then only located, and copied by whoever maps them), else from
    // the file, whose identity after that covers both reads.
    loadoutcome outcome = loadoutcome::loaded;
    try {
        // The readers say no both to a file they refuse and to one whose
        // records find no memory: the count of failed allocations tells
        // the two apart.
        const unsigned long shortfalls = allocgate::shortfalls();
        filehold memory(plat::openmemory(asset.bytes.data(), asset.bytes.size()));
        if (!readcontainer(memory ? memory.get() : file.get(), asset, memory ? pixelread::located : pixelread::copied))
            outcome = allocgate::shortfalls() != shortfalls ? loadoutcome::outofmemory : loadoutcome::refused;
    } catch (const std::bad_alloc&) {
        return loadoutcome::outofmemory;
    }
    asset.identity = plat::identify(file.get());
    if (!(asset.identity == before))
        return loadoutcome::failed;
    if (outcome == loadoutcome::refused && !begins(asset.bytes, kind))
        return loadoutcome::notasset;
    if (outcome != loadoutcome::loaded)
        return outcome;
    for (const bitmap* image : asset.records)
        if (!rowsinside(*image, asset.bytes.size()))
            return loadoutcome::failed;
    return loadoutcome::loaded;
}

bool copypixels(assetfile& asset, const plat::bytebuffer& bytes) noexcept
{
    // The records are the containers' own: the list only lends them.
    auto copy = [&bytes](bitmap& image) {
        if (image.pixels || image.pixelsize == 0)
            return true;
        // loadasset checked that they lie inside the bytes.
        if (image.pixelsat > bytes.size() || image.pixelsize > bytes.size() - image.pixelsat)
            return false;
        image.pixels.reset(new (std::nothrow) std::uint8_t[image.pixelsize]);
        if (!image.pixels)
            return false;
        std::memcpy(image.pixels.get(), bytes.data() + image.pixelsat, image.pixelsize);
        return true;
    };
    if (asset.single)
        return copy(*asset.single);
    const bitmaparray* array = asset.array ? asset.array.get() : asset.font ? &asset.font->bitmaps : nullptr;
    for (std::uint32_t i = 0; array && i < array->count; ++i)
        if (!copy(*array->entries[i]))
            return false;
    return true;
}
