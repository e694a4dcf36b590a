#include "outsidehint.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_set>

#include "colortables.h"
#include "palette.h"
#include "paletteoverride.h"

namespace {

const char* const nearesthint = " (--nearest or --dither maps such colours)";

// At most this many settings are named; the rest are counted.
constexpr std::size_t namedmost = 3;

// The colour cubes looked for: 3 to 8 levels a channel.
constexpr int cubelevels = 8;
constexpr std::size_t cubemost = std::size_t{cubelevels} * cubelevels * cubelevels;

// The colours a bitmap's PNG shows under one setting, and how that setting
// differs from the one used.
struct setting {
    std::string said;
    int parts = 0;  // how many of set, switch and folder differ
    std::uint8_t colours[256][4];
};

bool samecolours(const std::uint8_t a[256][4], const std::uint8_t b[256][4])
{
    return std::memcmp(a, b, sizeof(std::uint8_t[256][4])) == 0;
}

// The palette of index in set, built in or from the palette folder.
const palette* paletteofset(const pplset& set, std::int32_t index, bool folder)
{
    const palette* builtin = pal::held(set, index);
    if (!builtin)
        builtin = pal::held(set, -1);
    if (!builtin)
        return nullptr;
    return folder ? &pal::substitute(set, *builtin) : builtin;
}

// Every setting that changes the colours of the bitmap's PNG: each set
// (Shell alone for a font), the switch on and off, the palette folder's
// colours where it has some for the set, and the built-in ones.  Settings
// that give the colours of the one used, or of another of the same set,
// are left out.
std::vector<setting> othersettings(const outsidecase& refused, const std::uint8_t used[256][4])
{
    std::vector<setting> found;
    const bitmap& image = *refused.image;
    for (int s = 0; s < pplsetcount; ++s) {
        const pplset& set = pplsets[s];
        const std::size_t setstart = found.size();
        const bool sameset = pal::samename(set.name, refused.setName);
        if (refused.font && !pal::samename(set.name, "Shell"))
            continue;
        for (bool folder : {true, false}) {
            const palette* pal = paletteofset(set, image.paletteIndex, folder);
            if (!pal || (!folder && pal == paletteofset(set, image.paletteIndex, true)))
                continue;
            for (bool force : {refused.force, !refused.force}) {
                setting one;
                indexcolours(*pal, force ? image.flags | BMA_TRANSPARENT : image.flags, one.colours);
                if (samecolours(one.colours, used) ||
                    std::any_of(found.begin() + static_cast<std::ptrdiff_t>(setstart), found.end(),
                                [&](const setting& other) { return samecolours(other.colours, one.colours); }))
                    continue;
                one.parts = !sameset + (force != refused.force) + !folder;
                if (!sameset)
                    one.said = std::string("--set ") + set.name;
                if (force != refused.force)
                    one.said += std::string(one.said.empty() ? "" : " ") +
                                (force ? "--force-transparent" : "without --force-transparent");
                if (!folder)
                    one.said += std::string(one.said.empty() ? "" : " ") + "without " + paloverride::variable;
                found.push_back(std::move(one));
            }
        }
    }
    return found;
}

// "; all 16000 pixels are in the palette of --set lushday" for the
// settings under which every pixel is in the palette and fewer pixels
// change than miss now; empty when there is none.
std::string explainingsettings(const outsidecase& refused, const std::uint8_t used[256][4],
                               const pngio::rgbaimage& picture)
{
    const bitmap& image = *refused.image;
    std::vector<std::uint8_t> out(std::size_t{image.stride} * image.height);
    // The settings that explain the picture, those that change fewest
    // pixels first, then those that differ least from the one used.
    std::vector<std::pair<std::uint64_t, const setting*>> explaining;
    const std::vector<setting> others = othersettings(refused, used);
    for (const setting& other : others) {
        back::mapstats stats;
        std::copy(image.pixels.get(), image.pixels.get() + out.size(), out.begin());
        if (back::mappicture(other.colours, image, picture, back::mapmode::exact, out.data(), stats) !=
                back::mapoutcome::mapped ||
            (stats.flattened > 0 && !refused.flattenedok) || stats.changed >= refused.outside)
            continue;
        explaining.emplace_back(stats.changed, &other);
    }
    if (explaining.empty())
        return "";
    std::stable_sort(explaining.begin(), explaining.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->parts < b.second->parts;
    });
    std::vector<std::string> named;
    for (std::size_t i = 0; i < explaining.size() && i < namedmost; ++i)
        named.push_back(explaining[i].second->said);
    const std::size_t more = explaining.size() - named.size();
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    std::string text = "; all " + std::to_string(pixels) + (pixels == 1 ? " pixel is" : " pixels are") +
                       " in the palette of " + named[0];
    for (std::size_t i = 1; i < named.size(); ++i)
        text += (i + 1 == named.size() && more == 0 ? " and of " : ", of ") + named[i];
    if (more > 0)
        text += " and of " + std::to_string(more) + (more == 1 ? " other setting" : " other settings");
    return text + " (give the settings the PNG was made with)";
}

// The levels of a colour cube of n values a channel: 0 to 255 evenly.
bool oncube(std::uint8_t value, int n)
{
    const int step = value * (n - 1);
    const int level = (step + 127) / 255;
    return (level * 255 + (n - 1) / 2) / (n - 1) == value;
}

// The sign that the picture was re-quantised, or "".
std::string requantisedsign(const outsidecase& refused, const std::uint8_t used[256][4],
                            const pngio::rgbaimage& picture)
{
    const bitmap& image = *refused.image;
    constexpr int indexed = 3;  // PNG_COLOR_TYPE_PALETTE
    if (refused.header->colortype == indexed && refused.header->plteentries == 256) {
        bool seen[256] = {};
        int distinct = 0;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t i = image.pixels[std::size_t{y} * image.stride + x];
                distinct += !seen[i];
                seen[i] = true;
            }
        if (distinct < 256)
            return "a full 256-entry colour table the bitmap never had";
    }
    // The distinct colours outside the palette, as red, green and blue.
    const bool withalpha = picture.hasalpha;
    std::unordered_set<std::uint32_t> palettecolours;
    for (int i = 0; i < 256; ++i)
        palettecolours.insert(std::uint32_t{used[i][0]} | std::uint32_t{used[i][1]} << 8 |
                              std::uint32_t{used[i][2]} << 16 | std::uint32_t{withalpha ? used[i][3] : 255u} << 24);
    std::unordered_set<std::uint32_t> outside;
    const std::size_t count = std::size_t{image.width} * image.height;
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t* c = picture.rgba.get() + p * 4;
        const std::uint32_t key = std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 |
                                  std::uint32_t{withalpha ? c[3] : 255u} << 24;
        if (c[3] == 255 && !palettecolours.count(key))
            outside.insert(key);
        if (outside.size() > cubemost)
            return "";  // more colours than the largest cube looked for has
    }
    if (outside.size() < signcolours)
        return "";
    for (int n = 3; n <= cubelevels; ++n) {
        const bool all = std::all_of(outside.begin(), outside.end(), [n](std::uint32_t key) {
            return oncube(key & 0xFF, n) && oncube(key >> 8 & 0xFF, n) && oncube(key >> 16 & 0xFF, n);
        });
        if (all) {
            const std::string levels = std::to_string(n);
            std::string sign = "its " + std::to_string(outside.size()) + " colours outside the palette lie on a ";
            sign += levels;
            sign += "x";
            sign += levels;
            sign += "x";
            sign += levels;
            sign += " colour cube";
            return sign;
        }
    }
    return "";
}

std::string hint(const outsidecase& refused)
{
    const bitmap& image = *refused.image;
    const pal::palfind found = pal::findpal(image.paletteIndex, refused.font ? "Shell" : refused.setName);
    if (!found.pal || !refused.pngbytes || !refused.header)
        return nearesthint;
    std::uint8_t used[256][4];
    indexcolours(*found.pal, refused.force ? image.flags | BMA_TRANSPARENT : image.flags, used);

    pngio::decodelimits limits;
    limits.maxwidth = image.width;
    limits.maxheight = image.height;
    pngio::rgbaimage picture;
    if (!pngio::decode(refused.pngbytes->data(), refused.pngbytes->size(), limits, picture) ||
        picture.width != image.width || picture.height != image.height)
        return nearesthint;

    std::string explained = explainingsettings(refused, used, picture);
    if (!explained.empty())
        return explained;
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    const std::string sign = requantisedsign(refused, used, picture);
    const bool hassign = !sign.empty() && refused.outside * requantisedshare >= pixels;
    if (!hassign && refused.outside * recolouredshare < pixels)
        return nearesthint;
    const std::string why =
        hassign ? sign : std::to_string(refused.outside * 100 / pixels) + "% of its pixels outside the palette";
    return "; the picture seems re-quantised or re-coloured by the editor (" + why +
           "): save it in full colour (RGB or RGBA), not with --nearest, which would change pixels nobody painted";
}

}  // namespace

std::string outsidehint(const outsidecase& refused) noexcept
{
    try {
        return hint(refused);
    } catch (const std::exception&) {
        try {
            return nearesthint;
        } catch (const std::exception&) {
            return {};
        }
    }
}
