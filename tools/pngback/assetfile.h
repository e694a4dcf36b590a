// An asset file read whole by the converters' own readers: its bytes as
// they stand, and its bitmaps with the place of their pixel bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "bitmaparray.h"
#include "fileidentity.h"
#include "fontfile.h"
#include "inputbytes.h"

// The three kinds, told apart by the extension as the converters select
// them: a bitmap file (pictconv), a bitmap array (packconv), a font
// (fontconv).
enum class assetkind { bitmap, array, font };

// The kind of a file name, its extension in any letter case; false for a
// name no converter selects.
bool assetkindof(const char* name, assetkind& kind);

struct assetfile {
    assetkind kind = assetkind::bitmap;
    plat::bytebuffer bytes;
    // The file as it was read: it is replaced only if it is still the same.
    plat::fileidentity identity;
    // The records in the order the converters number their PNGs.  Read
    // from the bytes in memory, their pixels are only located (pixels null)
    // until copypixels.
    std::vector<const bitmap*> records;

    std::unique_ptr<bitmap> single;
    std::unique_ptr<bitmaparray> array;
    std::unique_ptr<fontfile> font;
};

enum class loadoutcome {
    loaded,
    unreadable,  // it cannot be opened (gone, a FIFO, a device, no access)
    refused,     // the converters' reader refuses it
    notasset,    // refused, and it does not even begin as its kind begins (a
                 // Windows bitmap or a text file under an asset extension)
    toolarge,    // more bytes than pngback holds in memory
    failed,      // a read failed, or the file changed while it was read
    outofmemory,
};

// Reads the asset at path (the tools' backslash form).  Never throws;
// prints nothing.
loadoutcome loadasset(const char* path, assetkind kind, assetfile& asset) noexcept;

// Gives each record whose pixels were only located its own copy of them
// from bytes, the file's bytes as loadasset read them (and no other thread
// touches), so that the bytes can be written over while the records keep
// what the file held.  False when memory runs out (or the pixels lie
// outside the bytes, which loadasset rules out).  Never throws.
bool copypixels(assetfile& asset, const plat::bytebuffer& bytes) noexcept;

// The most bytes an asset file may hold to be read whole.
constexpr std::size_t assetlimit = std::size_t{1} << 30;
