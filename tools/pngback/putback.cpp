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
#include "mirrorpath.h"
#include "missingpng.h"
#include "outsidehint.h"
#include "palette.h"
#include "pngnames.h"
#include "pngpicture.h"
#include "runpalettes.h"
#include "settings.h"
#include "systemerror.h"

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
    // Pixels a colour key shows transparent, kept for their index is opaque
    // in its colour, and the first key's colour.
    std::uint64_t keyed = 0;
    std::uint8_t keyrgb[3] = {};
    // The problems were all colours that no pixel of the setting used
    // takes; mapsunder: the settings under which every such bitmap maps.
    bool colouronly = true;
    settingmask mapsunder = settingmask().set();
    // The palettes the set lacks, each with how many bitmaps used the
    // fallback for it, and whether any of those shows.
    struct fallback {
        std::int32_t index;
        std::uint32_t bitmaps;
        bool shows;
    };
    std::vector<fallback> fallbacks;
};

// A bitmap's PNG as gathered: pal the palette the converters gave the
// bitmap (null: they wrote no PNG of it), path empty where there is no PNG
// to take.
struct gatheredpng {
    const palette* pal = nullptr;
    std::string path;
    pictureoutcome outcome = pictureoutcome::absent;  // decoded: read whole into bytes
    plat::bytebuffer bytes;
    std::string problem;
};

}  // namespace

struct filework {
    std::string assetpath;
    std::string name;
    assetkind kind = assetkind::bitmap;
    assetplace place;
    bool walked = false;
    const char* setName = "";
    // Memory ran out on the way: the file is not written.
    bool outofmemory = false;
    loadoutcome loaded = loadoutcome::failed;
    std::string unreadable;  // the system's reason, where the file cannot be opened
    std::unique_ptr<assetfile> asset;
    // The file's bytes, kept from file to file (the records point into them).
    plat::bytebuffer bytes;
    // The PNGs' names are made from this as the converters made them.
    std::string pngbase;
    // The first asset->records.size() are this file's; the rest keep their
    // memory for a later file.
    std::vector<gatheredpng> pngs;
    // What mapping found, and the lines it made.
    filetally tally;
    std::vector<changedbitmap> changes;
    heldlines lines;
};

namespace {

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
    case loadoutcome::notasset:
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
        if (start(y))
            mapper_->maprow(y, rgba);
    }

    bool takesindices() const noexcept override { return true; }
    void indexrow(std::uint32_t y, const std::uint8_t* indices) noexcept override
    {
        if (start(y))
            mapper_->maprowindexed(y, indices, picture_.table);
    }

    // Once the picture was decoded whole, at the bitmap's size.
    back::mapoutcome outcome() const { return mapper_ ? mapper_->outcome() : back::mapoutcome::outofmemory; }
    const back::mapstats& stats() const { return stats_; }
    bool again() const { return mapper_ && mapper_->again(); }

private:
    // Whether row y is mapped: the mapper is made at the first row.
    bool start(std::uint32_t y) noexcept
    {
        if (y == 0 && picture_.width == image_.width && picture_.height == image_.height)
            mapper_.emplace(colours_, image_, kind_ ? *kind_ : back::alphakindof(picture_), mode_, out_, stats_, marks_,
                            back::picturetraitsof(picture_, colours_));
        return mapper_.has_value();
    }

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
// translucent indices opaque in other colours.  --accept-flattened is
// named alone only where the colours they show are in the palette.
std::string flattenedproblem(const back::mapstats& stats)
{
    const std::string what =
        counted(stats.flattened, "pixel transparent or translucent in its bitmap is opaque in another colour",
                "pixels transparent or translucent in their bitmap are opaque in other colours") +
        ": the picture lost its transparency (saved without alpha, or flattened); save it with transparency "
        "(RGBA, or indexed with its transparent colours)";
    if (stats.flattenedoutside == 0)
        return what + " or give --accept-flattened to take them as painted";
    return what + "; " + counted(stats.flattenedoutside, "of them is", "of them are") + " in colours outside the palette (" +
           hexcolour(stats.flattenedrgba, false) +
           "), which --accept-flattened cannot take: give --accept-flattened --nearest for a background meant to be "
           "painted";
}

// The line of a flattened PNG taken with --accept-flattened whose
// background is in colours outside the palette.
std::string backgroundproblem(const back::mapstats& stats)
{
    return counted(stats.flattenedoutside, "pixel transparent or translucent in its bitmap is",
                   "pixels transparent or translucent in their bitmap are") +
           " opaque in colours outside the palette, the first " + hexcolour(stats.flattenedrgba, false) +
           ": --accept-flattened takes a background only in the palette's colours; export the picture with "
           "alpha (RGBA, or indexed with its transparent colours), or give --accept-flattened --nearest for a "
           "background meant to be painted";
}

// "palette 506 of lushday": the palette the set gave a bitmap.
std::string paletteinset(const palette& pal, const char* setName)
{
    const pal::palfind found = pal::findpal(pal.index, setName);
    return "palette " + std::to_string(pal.index) + " of " + (found.set ? found.set->name : setName);
}

// The lines of pixels no index can show: "12 erased pixels: palette 506
// of lushday has no transparent colour".
std::string crossingproblem(const back::mapstats& stats, const palette& pal, const char* setName)
{
    std::string what;
    if (stats.erasednoclear > 0)
        what = counted(stats.erasednoclear, "erased pixel", "erased pixels") + ": " + paletteinset(pal, setName) +
               " has no transparent colour";
    if (stats.paintednoshown > 0)
        what += (what.empty() ? "" : "; ") + counted(stats.paintednoshown, "painted pixel", "painted pixels") + ": " +
                paletteinset(pal, setName) + " has no colour that shows (every one is transparent)";
    return what;
}

// What the line of a PNG refused for colours outside the palette ends
// with: " (--nearest or --dither maps such colours)" where a few pixels
// miss, else what seems to have happened.
std::string hintfor(const bitmap& image, const char* setName, bool font, const backoptions& options,
                    const pngio::rgbaimage& picture, const plat::bytebuffer& pngbytes, const back::mapstats& stats,
                    bool crossing, filetally& tally)
{
    outsidecase refused;
    refused.image = &image;
    refused.font = font;
    refused.setName = setName;
    refused.force = forceTransparent;
    refused.flattenedok = options.flattenedok;
    refused.header = &picture;
    refused.pngbytes = &pngbytes;
    refused.outside = stats.outside;
    refused.crossing = crossing;
    settingmask mapsunder;
    std::string text = outsidehint(refused, &mapsunder);
    tally.mapsunder &= mapsunder;
    return text;
}

// One bitmap: its PNG (read already) decoded and mapped, the indices
// written straight into its rows in bytes (the file as read).  Nothing but the pixels of these
// rows is written there, and bytes is written out only when every bitmap
// of the file was mapped: a bitmap with a problem fails the whole file.
// With changes, a bitmap that changes is added to it with its marks.
// Its problems go to lines.
void mapbitmap(const gatheredpng& png, std::size_t number, const bitmap& image, const palette& pal, const char* setName,
               bool font, const backoptions& options, plat::bytebuffer& bytes, pngio::rgbaimage& picture,
               filetally& tally, std::vector<changedbitmap>* changes, heldlines& lines)
{
    const std::string& pngpath = png.path;
    std::uint8_t colours[256][4];
    indexcolours(pal, forceTransparent ? image.flags | BMA_TRANSPARENT : image.flags, colours);
    std::vector<std::uint8_t> marks;
    if (changes)
        marks.assign(std::size_t{image.width} * image.height, back::kept);

    // The loader checked that every row lies inside bytes; the padding
    // behind each row is not written.  A pixel keeping its index writes the
    // byte the file holds (the record was read from the same file).
    std::uint8_t* out = bytes.data() + image.pixelsat;
    mappingsink first(colours, image, picture, options.mode, out, changes ? marks.data() : nullptr);
    std::string problem;
    pictureoutcome read = png.outcome;
    if (read == pictureoutcome::problem)
        problem = png.problem;
    else if (read == pictureoutcome::decoded)
        read = decodepicture(png.bytes, image, picture, first, problem);
    switch (read) {
    case pictureoutcome::absent:
        tally.missing.names.push_back(pngpath.substr(pngpath.find_last_of("\\/") + 1));
        return;
    case pictureoutcome::problem:
        lines.problemline(pngpath.c_str(), problem.empty() ? "cannot be read (out of memory)" : problem.c_str());
        tally.problem = true;
        tally.colouronly = false;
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
        if (!pngio::decoderows(png.bytes.data(), png.bytes.size(), limits, picture, *second)) {
            lines.problemline(pngpath.c_str(), "cannot be mapped (out of memory)");
            tally.problem = true;
            tally.colouronly = false;
            return;
        }
    }
    const mappingsink& mapping = second ? *second : first;

    const back::mapstats& stats = mapping.stats();
    const back::mapoutcome outcome = mapping.outcome();
    if (outcome == back::mapoutcome::outofmemory) {
        lines.problemline(pngpath.c_str(), "cannot be mapped (out of memory)");
        tally.problem = true;
        tally.colouronly = false;
        return;
    }
    if (stats.flattened > 0 && !options.flattenedok) {
        lines.problemline(pngpath.c_str(), flattenedproblem(stats).c_str());
        tally.problem = true;
        tally.colouronly = false;
        return;
    }
    tally.keyed += stats.keyed;
    if (tally.keyed == stats.keyed && stats.keyed > 0)
        std::copy(stats.keyrgb, stats.keyrgb + 3, tally.keyrgb);
    if (outcome == back::mapoutcome::crossing) {
        const std::string what = crossingproblem(stats, pal, setName) +
                                 hintfor(image, setName, font, options, picture, png.bytes, stats, true, tally);
        lines.problemline(pngpath.c_str(), what.c_str());
        tally.problem = true;
        return;
    }
    if (outcome == back::mapoutcome::outside && options.flattenedok && stats.flattenedoutside > 0) {
        lines.problemline(pngpath.c_str(), backgroundproblem(stats).c_str());
        tally.problem = true;
        tally.colouronly = false;
        return;
    }
    if (outcome == back::mapoutcome::outside) {
        const std::string what =
            counted(stats.outside, "pixel has a colour", "pixels have colours") + " outside the palette, the first at (" +
            std::to_string(stats.firstx) + ", " + std::to_string(stats.firsty) +
            "): " + hexcolour(stats.firstrgba, picture.hasalpha) +
            hintfor(image, setName, font, options, picture, png.bytes, stats, false, tally);
        lines.problemline(pngpath.c_str(), what.c_str());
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

// The pictures of what changes, one for each bitmap of changes, named as
// the bitmaps' PNGs (made from pngbase); false after the problem's line
// when one cannot be written.
bool writepictures(const std::string& assetpath, const std::string& pngbase, assetkind kind, const assetfile& asset,
                   const plat::bytebuffer& bytes, const std::vector<changedbitmap>& changes, const assetplace& place)
{
    for (const changedbitmap& changed : changes) {
        const bitmap& image = *asset.records[changed.record];
        const std::string png = pngname(pngbase, kind, static_cast<std::uint32_t>(changed.record));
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

// Whether any pixel of image shows under colours.
bool showsanything(const bitmap& image, const std::uint8_t colours[256][4])
{
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (colours[image.pixels[std::size_t{y} * image.stride + x]][3] != 0)
                return true;
    return false;
}

// Notes a bitmap drawn with its set's fallback palette (pal) for a palette
// the set lacks.
void notefallback(filetally& tally, const bitmap& image, const palette& pal)
{
    std::uint8_t colours[256][4];
    indexcolours(pal, forceTransparent ? image.flags | BMA_TRANSPARENT : image.flags, colours);
    const bool shows = showsanything(image, colours);
    for (filetally::fallback& known : tally.fallbacks)
        if (known.index == image.paletteIndex) {
            ++known.bitmaps;
            known.shows = known.shows || shows;
            return;
        }
    tally.fallbacks.push_back({image.paletteIndex, 1, shows});
}

// "; palette 1976 is not in Shell: drawn with its fallback palette -1, which
// shows nothing (palette 1976 is in --set alienday, --set aliennight, --set
// desertday and 15 other sets)" for each palette the set lacks; a count of
// bitmaps where the file has more.
std::string fallbacknote(const filetally& tally, const char* setName, std::size_t bitmaps)
{
    // The first sets that hold a palette are named, the rest counted.
    constexpr int namedsets = 3;
    std::string note;
    const pal::palfind used = pal::findpal(-1, setName);
    for (const filetally::fallback& missing : tally.fallbacks) {
        const std::string number = std::to_string(missing.index);
        note += "; palette ";
        note += number;
        note += " is not in ";
        note += used.set ? used.set->name : setName;
        if (bitmaps > 1)
            note += " (" + counted(missing.bitmaps, "bitmap", "bitmaps") + ")";
        note += ": drawn with its fallback palette ";
        note += std::to_string(used.pal ? used.pal->index : -1);
        note += missing.shows ? ", which shows other colours (" : ", which shows nothing (";
        int held = 0;
        for (const pplset& other : pplsets) {
            if (!pal::held(other, missing.index) || held++ >= namedsets)
                continue;
            note += held == 1 ? "palette " + number + " is in --set " : std::string(", --set ");
            note += other.name;
        }
        if (held == 0)
            note += "no set has palette " + number;
        if (held > namedsets)
            note += " and " + counted(static_cast<std::uint64_t>(held - namedsets), "other set", "other sets");
        note += ")";
    }
    return note;
}

// "; 1054 pixels of #87ceeb, the PNG's transparent colour key, kept ..."
std::string keyednote(const filetally& tally)
{
    if (tally.keyed == 0)
        return "";
    const std::uint8_t rgba[4] = {tally.keyrgb[0], tally.keyrgb[1], tally.keyrgb[2], 255};
    return "; " + counted(tally.keyed, "pixel", "pixels") + " of " + hexcolour(rgba, false) +
           ", the PNG's transparent colour key, kept as drawn (the key cannot tell them from erased ones: erasing "
           "needs a save with an alpha channel)";
}

fileresult failed(const std::string& assetpath, const std::string& notes = "")
{
    fileline(assetpath.c_str(), ("not written" + notes).c_str());
    return fileresult::failed;
}

}  // namespace

void fileworkdeleter::operator()(filework* work) const noexcept { delete work; }

fileworkptr newfilework() noexcept { return fileworkptr(new (std::nothrow) filework); }

void gatherfile(filework& work, const std::string& assetpath, const char* name, assetkind kind,
                const assetplace& place, const backoptions& options, bool walked) noexcept
{
    work.outofmemory = false;
    work.loaded = loadoutcome::failed;
    work.asset.reset();
    work.tally = filetally();
    work.changes.clear();
    work.kind = kind;
    work.walked = walked;
    // Fonts always take their colours from Shell, as fontconv gives them.
    work.setName = kind == assetkind::font ? "Shell" : options.setName.c_str();
    try {
        work.assetpath = assetpath;
        work.name = name;
        work.place = place;
        work.unreadable.clear();
        work.asset = std::make_unique<assetfile>();
        // The bytes are read into the memory the last file left.
        work.asset->bytes.swap(work.bytes);
        work.loaded = loadasset(assetpath.c_str(), kind, *work.asset);
        work.bytes.swap(work.asset->bytes);
        if (work.loaded == loadoutcome::unreadable)
            work.unreadable = plat::lasterror();
        if (work.loaded != loadoutcome::loaded)
            return;
        // The PNGs' names are made from the asset's path, or from its place
        // in the working folder (--from), as the converters made them.
        work.pngbase = options.from.empty() ? assetpath : options.from + "\\" + joinedpath(place.relative, name);
        const std::vector<const bitmap*>& records = work.asset->records;
        if (work.pngs.size() < records.size())
            work.pngs.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const bitmap& image = *records[i];
            gatheredpng& png = work.pngs[i];
            png.path.clear();
            png.problem.clear();
            png.pal = paletteof(image, work.setName);
            if (!png.pal)
                continue;
            png.path = pngname(work.pngbase, kind, static_cast<std::uint32_t>(i));
            if (!png.path.empty())
                png.outcome = readpngfile(png.path.c_str(), image, png.bytes, png.problem);
        }
    } catch (const std::exception&) {
        work.outofmemory = true;
    }
}

const std::string& workpath(const filework& work) noexcept { return work.assetpath; }

std::size_t heldbytes(const filework& work) noexcept
{
    std::size_t kept = work.bytes.capacity();
    for (const gatheredpng& png : work.pngs)
        kept += sizeof png + png.bytes.capacity();
    return kept;
}

void trimwork(filework& work, std::size_t most) noexcept
{
    if (heldbytes(work) <= most)
        return;
    plat::bytebuffer().swap(work.bytes);
    std::vector<gatheredpng>().swap(work.pngs);
}

std::size_t workbytes(const filework& work) noexcept
{
    std::size_t bytes = sizeof work + work.bytes.size() + work.lines.bytes();
    // The converters' readers keep each bitmap's pixels too.
    if (work.loaded == loadoutcome::loaded && work.asset) {
        bytes += work.bytes.size();
        for (std::size_t i = 0; i < work.asset->records.size() && i < work.pngs.size(); ++i)
            bytes += sizeof(gatheredpng) + work.pngs[i].bytes.size();
    }
    return bytes;
}

void mapfile(filework& work, const backoptions& options, pngio::rgbaimage& picture) noexcept
{
    if (work.outofmemory || work.loaded != loadoutcome::loaded)
        return;
    // Each bitmap keeps what the file held while its rows in the bytes are
    // written over.
    if (!copypixels(*work.asset, work.bytes)) {
        work.outofmemory = true;
        return;
    }
    try {
        const assetfile& asset = *work.asset;
        for (std::size_t i = 0; i < asset.records.size(); ++i) {
            const bitmap& image = *asset.records[i];
            const palette* pal = work.pngs[i].pal;
            if (pal && pal->index != image.paletteIndex)
                notefallback(work.tally, image, *pal);
            if (pal && !work.pngs[i].path.empty())
                mapbitmap(work.pngs[i], i, image, *pal, work.setName, work.kind == assetkind::font, options,
                          work.bytes, picture, work.tally, work.place.changes ? &work.changes : nullptr, work.lines);
        }
    } catch (const std::exception&) {
        work.outofmemory = true;
    }
}

fileresult finishfile(filework& work, const backoptions& options, backscratch& scratch) noexcept
{
    const std::string& assetpath = work.assetpath;
    const assetkind kind = work.kind;
    if (kind == assetkind::font)
        fontmet();
    // What mapping found comes first, in the order it was found.
    work.lines.print();
    try {
        if (work.outofmemory) {
            problemline(assetpath.c_str(), "cannot be put back (out of memory)");
            return failed(assetpath);
        }
        const loadoutcome loaded = work.loaded;
        if (loaded == loadoutcome::notasset && work.walked) {
            fileline(assetpath.c_str(), "not an asset file, passed over");
            return fileresult::notasset;
        }
        if (loaded == loadoutcome::unreadable) {
            const std::string why = "cannot be read: " + work.unreadable;
            problemline(assetpath.c_str(), why.c_str());
            return failed(assetpath);
        }
        if (loaded != loadoutcome::loaded) {
            problemline(assetpath.c_str(), loadproblem(loaded, kind).c_str());
            return failed(assetpath);
        }
        const std::size_t records = work.asset->records.size();
        const char* setName = work.setName;
        filetally& tally = work.tally;
        if (!tally.missing.empty())
            tally.missing.namelettercase(work.pngbase);
        const std::string notes = keyednote(tally) + fallbacknote(tally, setName, records);
        if (tally.problem) {
            if (tally.colouronly) {
                ++scratch.colourrefused;
                scratch.mapsunder &= tally.mapsunder;
            }
            return failed(assetpath, notes);
        }
        const std::string missing = tally.missing.said(kind, records);
        if (tally.changedbitmaps == 0) {
            const std::string line = (kind == assetkind::bitmap && !missing.empty()
                                          ? missing
                                          : "unchanged" + mappednote(tally, options) + (missing.empty() ? "" : "; ") +
                                                missing) +
                                     notes;
            fileline(assetpath.c_str(), line.c_str());
            return fileresult::unchanged;
        }
        std::string line = summary(tally, records, options) + (missing.empty() ? "" : "; ") + missing + notes;
        // The pictures come first: a file is not written without the
        // picture of what changed in it that was asked for.
        if (!writepictures(assetpath, work.pngbase, kind, *work.asset, work.bytes, work.changes, work.place))
            return failed(assetpath);
        if (options.dryrun) {
            fileline(assetpath.c_str(), line.c_str());
            return fileresult::written;
        }
        const plat::fileidentity identity = work.asset->identity;
        work.asset.reset();
        std::string path;
        std::string problem;
        if (!writeasset(assetpath, work.name.c_str(), work.bytes, identity, work.place, options.backup, path,
                        problem)) {
            problemline(assetpath.c_str(), problem.empty() ? "cannot be written (out of memory)" : problem.c_str());
            return failed(assetpath);
        }
        try {
            if (work.place.tree)
                line += ", written to " + shownpath(path, stdout);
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
