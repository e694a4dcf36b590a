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

// The colours a bitmap's PNG shows under one setting, how that setting
// differs from the one used, and what the picture does under it.
struct setting {
    std::size_t slot = 0;  // its place in a settingmask
    std::string said;
    int parts = 0;               // how many of set, switch and folder differ
    const setting* same = nullptr;  // an earlier setting of the same colours
    bool named = true;           // not of the colours of another of its set
    std::uint8_t colours[256][4];
    // What the picture does under it.
    bool maps = false;       // every pixel maps, no flattened pixel refused
    std::uint64_t changed = 0;
    bool untouched = false;  // every pixel that misses now keeps its index or misses still, one at least keeps
    std::uint64_t outside = 0;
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

std::size_t slotof(int set, bool force, bool folder)
{
    return static_cast<std::size_t>(set) * 4 + (force ? 2 : 0) + (folder ? 1 : 0);
}

// How a setting is given, to one who used the set setName and the switch
// force with the palette folder: "--set lushday --force-transparent", and
// how many of its parts differ.
std::string saidof(int set, bool force, bool folder, const char* setName, bool usedforce, int& parts)
{
    std::string said;
    const bool sameset = pal::samename(pplsets[set].name, setName);
    parts = !sameset + (force != usedforce) + !folder;
    if (!sameset)
        said = std::string("--set ") + pplsets[set].name;
    if (force != usedforce)
        said += std::string(said.empty() ? "" : " ") + (force ? "--force-transparent" : "without --force-transparent");
    if (!folder)
        said += std::string(said.empty() ? "" : " ") + "without " + paloverride::variable;
    return said;
}

// Every setting that changes the colours of the bitmap's PNG: each set
// (Shell alone for a font), the switch on and off, the palette folder's
// colours where it has some for the set, and the built-in ones.  Settings
// that give the colours of the one used are left out; one that gives the
// colours of an earlier one points to it, and is not named when that one
// is of the same set.
std::vector<setting> othersettings(const outsidecase& refused, const std::uint8_t used[256][4])
{
    std::vector<setting> found;
    const bitmap& image = *refused.image;
    for (int s = 0; s < pplsetcount; ++s) {
        const pplset& set = pplsets[s];
        if (refused.font && !pal::samename(set.name, "Shell"))
            continue;
        for (bool folder : {true, false}) {
            const palette* pal = paletteofset(set, image.paletteIndex, folder);
            if (!pal || (!folder && pal == paletteofset(set, image.paletteIndex, true)))
                continue;
            for (bool force : {refused.force, !refused.force}) {
                setting one;
                indexcolours(*pal, force ? image.flags | BMA_TRANSPARENT : image.flags, one.colours);
                if (samecolours(one.colours, used))
                    continue;
                one.slot = slotof(s, force, folder);
                one.said = saidof(s, force, folder, refused.setName, refused.force, one.parts);
                found.push_back(std::move(one));
            }
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = 0; j < i && !found[i].same; ++j)
            if (samecolours(found[j].colours, found[i].colours)) {
                found[i].same = &found[j];
                found[i].named = found[i].slot / 4 != found[j].slot / 4;
            }
    return found;
}

// The picture mapped under each setting, each pixel's mark against those
// of the setting used (used: back::pixelmark a pixel, width a row).
void tryeach(const outsidecase& refused, const pngio::rgbaimage& picture, const std::vector<std::uint8_t>& used,
             std::vector<setting>& settings)
{
    const bitmap& image = *refused.image;
    std::vector<std::uint8_t> out(std::size_t{image.stride} * image.height);
    std::vector<std::uint8_t> marks(used.size());
    for (setting& other : settings) {
        if (other.same) {
            other.maps = other.same->maps;
            other.changed = other.same->changed;
            other.untouched = other.same->untouched;
            other.outside = other.same->outside;
            continue;
        }
        back::mapstats stats;
        std::copy(image.pixels.get(), image.pixels.get() + out.size(), out.begin());
        const back::mapoutcome outcome =
            back::mappicture(other.colours, image, picture, back::mapmode::exact, out.data(), stats, marks.data());
        if (outcome == back::mapoutcome::outofmemory || outcome == back::mapoutcome::crossing ||
            (stats.flattened > 0 && !refused.flattenedok))
            continue;
        other.maps = outcome == back::mapoutcome::mapped;
        other.changed = stats.changed;
        other.outside = stats.outside;
        // Every pixel that misses now keeps its index there (left as it
        // was) or misses still (painted in a colour of no palette), and
        // every pixel that keeps its index now maps there too.
        bool untouched = true;
        std::uint64_t recovered = 0;
        for (std::size_t p = 0; p < used.size() && untouched; ++p) {
            if (used[p] == back::approximated) {
                untouched = marks[p] != back::changed;
                recovered += marks[p] == back::kept;
            } else if (used[p] == back::kept) {
                untouched = marks[p] != back::approximated;
            }
        }
        other.untouched = untouched && recovered > 0;
    }
}

// "--set lushday, --force-transparent and 2 other settings": the first
// namedmost of chosen, the rest counted.
std::string named(const std::vector<const setting*>& chosen)
{
    std::string text = chosen[0]->said;
    const std::size_t shown = std::min(chosen.size(), namedmost);
    const std::size_t more = chosen.size() - shown;
    for (std::size_t i = 1; i < shown; ++i)
        text += (i + 1 == shown && more == 0 ? " and of " : ", of ") + chosen[i]->said;
    if (more > 0)
        text += " and of " + std::to_string(more) + (more == 1 ? " other setting" : " other settings");
    return text;
}

// "; all 16000 pixels are in the palette of --set lushday" for the
// settings under which every pixel is in the palette and fewer pixels
// change than miss now; else "; every pixel left as it was maps exactly
// under --force-transparent" for those under which every pixel that
// misses now keeps its index or misses still; empty when there is none.
std::string explainingsettings(const outsidecase& refused, const std::vector<setting>& settings)
{
    std::vector<const setting*> whole;
    std::vector<const setting*> untouched;
    for (const setting& other : settings) {
        if (!other.named)
            continue;
        if (other.maps && other.changed < refused.outside)
            whole.push_back(&other);
        else if (other.untouched)
            untouched.push_back(&other);
    }
    // Those that change fewest pixels first, then those that differ least
    // from the one used.
    auto fewest = [](const setting* a, const setting* b) {
        const std::uint64_t ma = a->changed + a->outside;
        const std::uint64_t mb = b->changed + b->outside;
        return ma != mb ? ma < mb : a->parts < b->parts;
    };
    const std::string give = " (give the settings the PNG was made with";
    if (!whole.empty()) {
        std::stable_sort(whole.begin(), whole.end(), fewest);
        const std::uint64_t pixels = std::uint64_t{refused.image->width} * refused.image->height;
        return "; all " + std::to_string(pixels) + (pixels == 1 ? " pixel is" : " pixels are") +
               " in the palette of " + named(whole) + give + ")";
    }
    if (untouched.empty())
        return "";
    std::stable_sort(untouched.begin(), untouched.end(), fewest);
    std::string text = "; every pixel left as it was maps exactly under " + named(untouched) + give;
    if (untouched[0]->outside > 0)
        text += "; then --nearest or --dither maps the " + std::to_string(untouched[0]->outside) +
                (untouched[0]->outside == 1 ? " pixel" : " pixels") + " painted outside its palette";
    return text + ")";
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

std::string hint(const outsidecase& refused, settingmask* mapsunder)
{
    const bitmap& image = *refused.image;
    const char* const otherwise = refused.crossing ? "" : nearesthint;
    const pal::palfind found = pal::findpal(image.paletteIndex, refused.font ? "Shell" : refused.setName);
    if (!found.pal || !refused.pngbytes || !refused.header)
        return otherwise;
    std::uint8_t used[256][4];
    indexcolours(*found.pal, refused.force ? image.flags | BMA_TRANSPARENT : image.flags, used);

    pngio::decodelimits limits;
    limits.maxwidth = image.width;
    limits.maxheight = image.height;
    pngio::rgbaimage picture;
    if (!pngio::decode(refused.pngbytes->data(), refused.pngbytes->size(), limits, picture) ||
        picture.width != image.width || picture.height != image.height)
        return otherwise;

    // Each pixel under the setting used, then under every other one.
    std::vector<std::uint8_t> usedmarks(std::size_t{image.width} * image.height, back::kept);
    {
        std::vector<std::uint8_t> out(image.pixels.get(), image.pixels.get() + std::size_t{image.stride} * image.height);
        back::mapstats stats;
        back::mappicture(used, image, picture, back::mapmode::exact, out.data(), stats, usedmarks.data());
    }
    std::vector<setting> settings = othersettings(refused, used);
    tryeach(refused, picture, usedmarks, settings);
    if (mapsunder) {
        mapsunder->reset();
        for (const setting& other : settings) {
            if (!other.maps)
                continue;
            // A font takes Shell's colours whatever the set.
            for (int s = 0; s < pplsetcount; ++s)
                if (refused.font || static_cast<std::size_t>(s) == other.slot / 4)
                    mapsunder->set(static_cast<std::size_t>(s) * 4 + other.slot % 4);
        }
    }

    std::string explained = explainingsettings(refused, settings);
    if (!explained.empty() || refused.crossing)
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

std::string outsidehint(const outsidecase& refused, settingmask* mapsunder) noexcept
{
    if (mapsunder)
        mapsunder->reset();
    try {
        return hint(refused, mapsunder);
    } catch (const std::exception&) {
        if (mapsunder)
            mapsunder->reset();
        try {
            return refused.crossing ? "" : nearesthint;
        } catch (const std::exception&) {
            return {};
        }
    }
}

std::string runsetting(const settingmask& everyfile, const char* setName, bool force)
{
    try {
        std::string best;
        int fewest = 4;
        for (int s = 0; s < pplsetcount; ++s)
            for (bool f : {force, !force})
                for (bool folder : {true, false}) {
                    if (!everyfile.test(slotof(s, f, folder)))
                        continue;
                    int parts = 0;
                    std::string said = saidof(s, f, folder, setName, force, parts);
                    if (parts > 0 && parts < fewest) {
                        fewest = parts;
                        best = std::move(said);
                    }
                }
        return best;
    } catch (const std::exception&) {
        return {};
    }
}
