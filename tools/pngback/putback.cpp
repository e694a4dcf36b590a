#include "putback.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "changepicture.h"
#include "colortables.h"
#include "console.h"
#include "missingpng.h"
#include "outsidehint.h"
#include "palette.h"
#include "pngnames.h"
#include "pngpicture.h"
#include "runpalettes.h"
#include "settings.h"

namespace {

// libpng writes no picture wider or higher than this without being told
// to, so the converters have no PNG of such a bitmap.
constexpr std::uint32_t pngmostpixels = 1000000;

struct filetally {
    std::uint32_t changedbitmaps = 0;
    std::uint64_t pixels = 0;  // pixels whose index changed
    std::uint64_t mapped = 0;  // pixels of colours outside the palette, mapped by --nearest or --dither
    std::uint64_t mappedkept = 0;  // of those, the pixels mapped onto the index they had
    missingpngs missing;       // the bitmaps whose PNG is not there
    bool problem = false;
};

std::string hexcolour(const std::uint8_t rgba[4], bool alpha)
{
    char text[16];
    if (alpha)
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", rgba[0], rgba[1], rgba[2], rgba[3]);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x", rgba[0], rgba[1], rgba[2]);
    return text;
}

const char* kindname(assetkind kind)
{
    switch (kind) {
    case assetkind::bitmap: return "bitmap";
    case assetkind::array: return "bitmap array";
    case assetkind::font: return "font";
    }
    return "";
}

std::string loadproblem(loadoutcome outcome, assetkind kind)
{
    switch (outcome) {
    case loadoutcome::loaded: break;
    case loadoutcome::unreadable: return "cannot be read (gone, not a regular file, or no access)";
    case loadoutcome::refused:
        return std::string("cannot be read as a ") + kindname(kind) + " file (the converters refuse it too)";
    case loadoutcome::toolarge: return "too large to be read whole (more than 1 GiB)";
    case loadoutcome::failed: return "cannot be read (a read error, or it changed while it was read)";
    case loadoutcome::outofmemory: return "cannot be read (out of memory)";
    }
    return "";
}

// Whether the converters write a PNG of image with the palette set
// setName, and which palette they give it.
const palette* paletteof(const bitmap& image, const char* setName)
{
    if (image.width == 0 || image.height == 0 || image.width > pngmostpixels || image.height > pngmostpixels)
        return nullptr;
    return pal::findpal(image.paletteIndex, setName).pal;
}

// The mapping of a picture as its rows are decoded, into out.  It starts at
// the first row, when the picture's header is known, and only for a picture
// of the bitmap's size: one of another size is refused once it is decoded
// whole, so that a damaged file is called damaged whatever its size.
class mappingsink : public pngio::rowsink {
public:
    // The picture's alpha is taken from its header, or is given: kind.
    mappingsink(const std::uint8_t (*colours)[4], const bitmap& image, const pngio::rgbaimage& picture,
                back::mapmode mode, std::uint8_t* out, std::uint8_t* marks,
                std::optional<back::alphakind> kind = std::nullopt)
        : colours_(colours), image_(image), picture_(picture), mode_(mode), out_(out), marks_(marks), kind_(kind)
    {
    }

    void row(std::uint32_t y, const std::uint8_t* rgba) noexcept override
    {
        if (y == 0 && picture_.width == image_.width && picture_.height == image_.height)
            mapper_.emplace(colours_, image_, kind_ ? *kind_ : back::alphakindof(picture_), mode_, out_, stats_,
                            marks_);
        if (mapper_)
            mapper_->maprow(y, rgba);
    }

    // Once the picture was decoded whole, at the bitmap's size.
    back::mapoutcome outcome() const { return mapper_ ? mapper_->outcome() : back::mapoutcome::outofmemory; }
    const back::mapstats& stats() const { return stats_; }
    bool again() const { return mapper_ && mapper_->again(); }

private:
    const std::uint8_t (*colours_)[4];
    const bitmap& image_;
    const pngio::rgbaimage& picture_;
    back::mapmode mode_;
    std::uint8_t* out_;
    std::uint8_t* marks_;
    std::optional<back::alphakind> kind_;
    back::mapstats stats_;
    std::optional<back::rowmapper> mapper_;
};

// The line of a PNG without alpha that shows pixels of transparent or
// translucent indices opaque in other colours.
std::string flattenedproblem(std::uint64_t count)
{
    return counted(count, "pixel transparent or translucent in its bitmap is opaque in another colour",
                  "pixels transparent or translucent in their bitmap are opaque in other colours") +
           ": the picture lost its transparency (saved without alpha, or flattened); save it with transparency "
           "(RGBA, or indexed with its transparent colours) or give --accept-flattened to take them as painted";
}

// What the line of a PNG refused for colours outside the palette ends
// with: " (--nearest or --dither maps such colours)" where a few pixels
// miss, else what seems to have happened.
std::string hintfor(const bitmap& image, const char* setName, bool font, const backoptions& options,
                    const pngio::rgbaimage& picture, const backscratch& scratch, const back::mapstats& stats)
{
    outsidecase refused;
    refused.image = &image;
    refused.font = font;
    refused.setName = setName;
    refused.force = forceTransparent;
    refused.flattenedok = options.flattenedok;
    refused.header = &picture;
    refused.pngbytes = &scratch.pngbytes;
    refused.outside = stats.outside;
    return outsidehint(refused);
}

// One bitmap: its PNG read and mapped, the indices written straight into
// its rows in bytes (the file as read).  Nothing but the pixels of these
// rows is written there, and bytes is written out only when every bitmap
// of the file was mapped: a bitmap with a problem fails the whole file.
// With changes, a bitmap that changes is added to it with its marks.
void putbitmap(const std::string& pngpath, std::size_t number, const bitmap& image, const palette& pal,
               const char* setName, bool font, const backoptions& options, std::vector<unsigned char>& bytes,
               backscratch& scratch, filetally& tally, std::vector<changedbitmap>* changes)
{
    std::uint8_t colours[256][4];
    indexcolours(pal, forceTransparent ? image.flags | BMA_TRANSPARENT : image.flags, colours);
    std::vector<std::uint8_t> marks;
    if (changes)
        marks.assign(std::size_t{image.width} * image.height, back::kept);

    // The loader checked that every row lies inside bytes; the padding
    // behind each row is not written.  A pixel keeping its index writes the
    // byte the file holds (the record was read from the same file).
    pngio::rgbaimage& picture = scratch.picture;
    std::uint8_t* out = bytes.data() + image.pixelsat;
    mappingsink first(colours, image, picture, options.mode, out, changes ? marks.data() : nullptr);
    std::string problem;
    switch (readpicture(pngpath.c_str(), image, scratch.pngbytes, picture, first, problem)) {
    case pictureoutcome::absent:
        tally.missing.names.push_back(pngpath.substr(pngpath.find_last_of("\\/") + 1));
        return;
    case pictureoutcome::problem:
        problemline(pngpath.c_str(), problem.empty() ? "cannot be read (out of memory)" : problem.c_str());
        tally.problem = true;
        return;
    case pictureoutcome::decoded: break;
    }
    // An alpha channel holding only 0 and 255 is known so once every row
    // was seen: the picture is then mapped again, from the bytes already
    // read, as the on/off picture it is.
    std::optional<mappingsink> second;
    if (first.again()) {
        // The marks start anew: the second mapping marks what it changes.
        std::fill(marks.begin(), marks.end(), back::kept);
        second.emplace(colours, image, picture, options.mode, out, changes ? marks.data() : nullptr,
                       back::alphakind::onoff);
        pngio::decodelimits limits;
        limits.maxwidth = image.width;
        limits.maxheight = image.height;
        if (!pngio::decoderows(scratch.pngbytes.data(), scratch.pngbytes.size(), limits, picture, *second)) {
            problemline(pngpath.c_str(), "cannot be mapped (out of memory)");
            tally.problem = true;
            return;
        }
    }
    const mappingsink& mapping = second ? *second : first;

    const back::mapstats& stats = mapping.stats();
    const back::mapoutcome outcome = mapping.outcome();
    if (outcome == back::mapoutcome::outofmemory) {
        problemline(pngpath.c_str(), "cannot be mapped (out of memory)");
        tally.problem = true;
        return;
    }
    if (stats.flattened > 0 && !options.flattenedok) {
        problemline(pngpath.c_str(), flattenedproblem(stats.flattened).c_str());
        tally.problem = true;
        return;
    }
    if (outcome == back::mapoutcome::outside) {
        const std::string what =
            counted(stats.outside, "pixel has a colour", "pixels have colours") + " outside the palette, the first at (" +
            std::to_string(stats.firstx) + ", " + std::to_string(stats.firsty) +
            "): " + hexcolour(stats.firstrgba, picture.hasalpha) +
            hintfor(image, setName, font, options, picture, scratch, stats);
        problemline(pngpath.c_str(), what.c_str());
        tally.problem = true;
        return;
    }
    tally.mapped += stats.outside;
    tally.mappedkept += stats.outsidekept;
    if (stats.changed == 0)
        return;
    ++tally.changedbitmaps;
    tally.pixels += stats.changed;
    if (changes) {
        changedbitmap& changed = changes->emplace_back();
        changed.record = number;
        std::memcpy(changed.colours, colours, sizeof colours);
        changed.marks.swap(marks);
    }
}

// The pictures of what changes, one for each bitmap of changes; false
// after the problem's line when one cannot be written.
bool writepictures(const std::string& assetpath, assetkind kind, const assetfile& asset,
                   const std::vector<unsigned char>& bytes, const std::vector<changedbitmap>& changes,
                   const assetplace& place)
{
    for (const changedbitmap& changed : changes) {
        const bitmap& image = *asset.records[changed.record];
        const std::string png = pngname(assetpath, kind, static_cast<std::uint32_t>(changed.record));
        std::string problem;
        const std::size_t slash = png.find_last_of("\\/");
        const std::string folder = slash == std::string::npos ? "" : png.substr(0, slash);
        if (!writechanges(image, bytes.data() + image.pixelsat, changed, folder, png.substr(slash + 1), place,
                          asset.identity, problem)) {
            problemline(assetpath.c_str(), problem.empty()
                                               ? "its picture of what changes cannot be written (out of memory)"
                                               : problem.c_str());
            return false;
        }
    }
    return true;
}

// ", 3 pixels mapped to the nearest colour" where colours outside the
// palette were mapped, with " (2 onto the index they had)" where some of
// them kept their index: they count as mapped but not as changed.
std::string mappednote(const filetally& tally, const backoptions& options)
{
    if (tally.mapped == 0)
        return "";
    std::string note = ", " + counted(tally.mapped, "pixel", "pixels") +
                       (options.mode == back::mapmode::dither ? " dithered onto the palette"
                                                              : " mapped to the nearest colour");
    if (tally.mappedkept > 0)
        note += " (" + std::to_string(tally.mappedkept) + " onto the index " +
                (tally.mappedkept == 1 ? "it" : "they") + " had)";
    return note;
}

// "1 of 3 bitmaps changed, 12 pixels": the noun agrees with the number of
// bitmaps the file holds ("1 of 1 bitmap changed").
std::string summary(const filetally& tally, std::size_t bitmaps, const backoptions& options)
{
    return std::to_string(tally.changedbitmaps) + " of " + counted(bitmaps, "bitmap", "bitmaps") + " " +
           (options.dryrun ? "would change" : "changed") + ", " + counted(tally.pixels, "pixel", "pixels") +
           mappednote(tally, options);
}

fileresult failed(const std::string& assetpath)
{
    fileline(assetpath.c_str(), "not written");
    return fileresult::failed;
}

}  // namespace

fileresult putback(const std::string& assetpath, const char* name, assetkind kind, const assetplace& place,
                   const backoptions& options, backscratch& scratch) noexcept
{
    if (kind == assetkind::font)
        fontmet();
    try {
        auto asset = std::make_unique<assetfile>();
        // The bytes are read into the memory the last file left, and stay
        // in scratch for the next one.
        std::vector<unsigned char>& bytes = scratch.assetbytes;
        asset->bytes.swap(bytes);
        loadoutcome loaded = loadasset(assetpath.c_str(), kind, *asset);
        bytes.swap(asset->bytes);
        if (loaded != loadoutcome::loaded) {
            problemline(assetpath.c_str(), loadproblem(loaded, kind).c_str());
            return failed(assetpath);
        }
        // Fonts always take their colours from Shell, as fontconv gives them.
        const char* setName = kind == assetkind::font ? "Shell" : options.setName.c_str();
        filetally tally;
        std::vector<changedbitmap> changes;
        for (std::size_t i = 0; i < asset->records.size(); ++i) {
            const bitmap& image = *asset->records[i];
            const palette* pal = paletteof(image, setName);
            std::string png = pngname(assetpath, kind, static_cast<std::uint32_t>(i));
            if (pal && !png.empty())
                putbitmap(png, i, image, *pal, setName, kind == assetkind::font, options, bytes, scratch, tally,
                          place.changes ? &changes : nullptr);
        }
        if (!tally.missing.empty())
            tally.missing.namelettercase(assetpath);
        if (tally.problem)
            return failed(assetpath);
        const std::string missing = tally.missing.said(kind, asset->records.size());
        if (tally.changedbitmaps == 0) {
            const std::string line = kind == assetkind::bitmap && !missing.empty()
                                         ? missing
                                         : "unchanged" + mappednote(tally, options) + (missing.empty() ? "" : "; ") + missing;
            fileline(assetpath.c_str(), line.c_str());
            return fileresult::unchanged;
        }
        std::string line = summary(tally, asset->records.size(), options) + (missing.empty() ? "" : "; ") + missing;
        // The pictures come first: a file is not written without the
        // picture of what changed in it that was asked for.
        if (!writepictures(assetpath, kind, *asset, bytes, changes, place))
            return failed(assetpath);
        if (options.dryrun) {
            fileline(assetpath.c_str(), line.c_str());
            return fileresult::written;
        }
        const plat::fileidentity identity = asset->identity;
        asset.reset();
        std::string path;
        std::string problem;
        if (!writeasset(assetpath, name, bytes, identity, place, options.backup, path, problem)) {
            problemline(assetpath.c_str(), problem.empty() ? "cannot be written (out of memory)" : problem.c_str());
            return failed(assetpath);
        }
        try {
            if (place.tree)
                line += ", written to " + shownpath(path);
            fileline(assetpath.c_str(), line.c_str());
        } catch (const std::exception&) {
            fileline(assetpath.c_str(), "written");
        }
        return fileresult::written;
    } catch (const std::exception&) {
        problemline(assetpath.c_str(), "cannot be put back (out of memory)");
        return failed(assetpath);
    }
}
