// Fuzz target: hostile PNG bytes through the decoding and the mapping of
// their colours onto a bitmap's indices (the first byte picks the run, see
// pngbackrun.h).  A PNG that does not decode must be refused with a phrase
// to print; one that does must map without touching the padding, with
// statistics that tell the truth, the same bytes when mapped twice, and a
// picture of the result mapping back onto it with nothing changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "colortables.h"
#include "colourmap.h"
#include "expect.h"
#include "inputbytes.h"
#include "outsidehint.h"
#include "pngbackrun.h"
#include "pngread.h"

namespace {

// Large enough for every shape a mutation reaches, small enough that a
// picture declaring millions of pixels is refused before memory is taken.
constexpr std::uint32_t largest = 512;

bitmap makebitmap(std::uint32_t width, std::uint32_t height, std::uint32_t flags)
{
    bitmap image;
    image.width = width;
    image.height = height;
    image.stride = (width + 3) & ~3u;
    image.flags = flags;
    const std::size_t size = std::size_t{image.stride} * height;
    image.pixels.reset(new std::uint8_t[size > 0 ? size : 1]);
    std::memset(image.pixels.get(), 0xEE, size);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.pixels[std::size_t{y} * image.stride + x] = pngbackshade(x, y);
    return image;
}

// Whether the mapping may give an index of this colour to the pixel without
// counting it outside: the same colour (on red, green and blue alone for a
// picture without alpha), or alpha 0 for alpha 0.
bool matches(const std::uint8_t colour[4], const std::uint8_t* pixel, bool withalpha)
{
    if (std::memcmp(colour, pixel, 3) == 0 && (!withalpha || colour[3] == pixel[3]))
        return true;
    return withalpha && pixel[3] == 0 && colour[3] == 0;
}

// Whether some index matches a pixel, found without the mapping's own table.
class matchset {
public:
    matchset(const std::uint8_t colours[256][4], bool withalpha) : withalpha_(withalpha)
    {
        for (int i = 0; i < 256; ++i) {
            keys_.push_back(keyof(colours[i]));
            clear_ = clear_ || (withalpha && colours[i][3] == 0);
        }
        std::sort(keys_.begin(), keys_.end());
    }

    bool has(const std::uint8_t* pixel) const
    {
        return std::binary_search(keys_.begin(), keys_.end(), keyof(pixel)) || (clear_ && pixel[3] == 0);
    }

private:
    std::uint32_t keyof(const std::uint8_t* c) const
    {
        return std::uint32_t{c[0]} << 24 | std::uint32_t{c[1]} << 16 | std::uint32_t{c[2]} << 8 | (withalpha_ ? c[3] : 0);
    }

    bool withalpha_;
    bool clear_ = false;
    std::vector<std::uint32_t> keys_;
};

// Whether the picture carries on/off alpha only, found from its pixels and
// header without the mapping's own reasoning.
bool onoffonly(const pngio::rgbaimage& picture)
{
    if (!picture.hasalpha || (picture.colortype == 3 && picture.trnstranslucent))
        return false;
    const std::size_t count = std::size_t{picture.width} * picture.height;
    for (std::size_t i = 0; i < count; ++i)
        if (picture.rgba[i * 4 + 3] != 0 && picture.rgba[i * 4 + 3] != 255)
            return false;
    return true;
}

// Whether a picture of on/off alpha leaves a pixel its translucent index,
// or, where no index shows, its index of alpha 0 shown opaque in its colour.
bool roundedfrom(const std::uint8_t index[4], const std::uint8_t* pixel, bool anyshown)
{
    if (index[3] == 0)
        return !anyshown && pixel[3] == 255 && std::memcmp(index, pixel, 3) == 0;
    if (index[3] == 255)
        return false;
    return (pixel[3] == 0 && index[3] < 128) || std::memcmp(index, pixel, 3) == 0;
}

// Whether some translucent index has the pixel's red, green and blue.
bool hastranslucent(const std::uint8_t colours[256][4], const std::uint8_t* pixel)
{
    for (int i = 0; i < 256; ++i)
        if (colours[i][3] != 0 && colours[i][3] != 255 && std::memcmp(colours[i], pixel, 3) == 0)
            return true;
    return false;
}

void checkmapping(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture,
                  back::mapmode mode, const char* set, const plat::bytebuffer& pngbytes)
{
    const std::size_t size = std::size_t{image.stride} * image.height;
    std::vector<std::uint8_t> out(image.pixels.get(), image.pixels.get() + size);
    back::mapstats stats;
    const back::mapoutcome outcome = back::mappicture(colours, image, picture, mode, out.data(), stats);
    FUZZ_EXPECT(outcome != back::mapoutcome::outofmemory);
    const bool crossing = stats.erasednoclear + stats.paintednoshown > 0;
    FUZZ_EXPECT((outcome == back::mapoutcome::crossing) == crossing);
    FUZZ_EXPECT((outcome == back::mapoutcome::outside) ==
                (!crossing && mode == back::mapmode::exact && stats.outside > 0));

    const matchset matchable(colours, picture.hasalpha);
    const bool onoff = onoffonly(picture);
    const back::picturetraits traits = back::picturetraitsof(picture, colours);
    bool anyshown = false;
    for (int i = 0; i < 256; ++i)
        anyshown = anyshown || colours[i][3] != 0;
    std::uint64_t changed = 0;
    std::uint64_t outside = 0;
    std::uint64_t flattened = 0;
    std::uint64_t flattenedoutside = 0;
    std::uint64_t erasednoclear = 0;
    std::uint64_t paintednoshown = 0;
    std::uint64_t keyed = 0;
    std::vector<bool> counted(std::size_t{image.width} * image.height);
    bool first = true;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.stride; ++x) {
            const std::size_t at = std::size_t{y} * image.stride + x;
            if (x >= image.width) {
                FUZZ_EXPECT(out[at] == 0xEE);
                continue;
            }
            changed += out[at] != image.pixels[at];
            const std::uint8_t* pixel = picture.pixel(x, y);
            const std::uint8_t* own = colours[image.pixels[at]];
            const bool flat = !picture.hasalpha && own[3] < 255 && std::memcmp(own, pixel, 3) != 0;
            flattened += flat;
            if (onoff && roundedfrom(own, pixel, anyshown)) {
                FUZZ_EXPECT(out[at] == image.pixels[at]);
                continue;
            }
            // Alpha 0 over an index of alpha 0, or a colour key's colour
            // over an index opaque in it: the index stays, but for another
            // transparent index of exactly its colour in a table that keeps
            // them.
            const bool clear = picture.hasalpha && pixel[3] == 0;
            const bool bykey = clear && traits.colourkey && own[3] == 255 && std::memcmp(own, pixel, 3) == 0;
            if (clear && (own[3] == 0 || bykey)) {
                keyed += bykey;
                FUZZ_EXPECT(out[at] == image.pixels[at] ||
                            (traits.clearcolourskept && std::memcmp(colours[out[at]], pixel, 4) == 0));
                continue;
            }
            if (onoff && !matchable.has(pixel) && pixel[3] == 255 && hastranslucent(colours, pixel)) {
                const std::uint8_t* got = colours[out[at]];
                FUZZ_EXPECT(std::memcmp(got, pixel, 3) == 0 && got[3] != 0 && got[3] != 255);
                continue;
            }
            if (matchable.has(pixel)) {
                FUZZ_EXPECT(matches(colours[out[at]], pixel, picture.hasalpha));
                continue;
            }
            ++outside;
            counted[std::size_t{y} * image.width + x] = true;
            flattenedoutside += flat;
            // Nothing maps what no index can show; an approximation never
            // makes an opaque pixel transparent.
            const bool opaque = !picture.hasalpha || pixel[3] == 255;
            erasednoclear += clear;
            paintednoshown += opaque && !anyshown;
            if (mode == back::mapmode::exact || clear || (opaque && !anyshown))
                FUZZ_EXPECT(out[at] == image.pixels[at]);
            else if (opaque)
                FUZZ_EXPECT(colours[out[at]][3] != 0);
            if (first) {
                FUZZ_EXPECT(stats.firstx == x && stats.firsty == y);
                FUZZ_EXPECT(std::memcmp(stats.firstrgba, pixel, 4) == 0);
                first = false;
            }
        }
    FUZZ_EXPECT(stats.changed == changed);
    FUZZ_EXPECT(stats.outside == outside);
    FUZZ_EXPECT(stats.flattened == flattened);
    FUZZ_EXPECT(stats.flattenedoutside == flattenedoutside);
    FUZZ_EXPECT(stats.erasednoclear == erasednoclear && stats.paintednoshown == paintednoshown);
    FUZZ_EXPECT(stats.keyed == keyed);

    // A refusal's hint, which maps the picture under every other setting.
    if (outcome == back::mapoutcome::outside || outcome == back::mapoutcome::crossing) {
        outsidecase refused;
        refused.image = &image;
        refused.setName = set;
        refused.header = &picture;
        refused.pngbytes = &pngbytes;
        refused.outside = stats.outside;
        refused.crossing = crossing;
        settingmask mapsunder;
        for (char c : outsidehint(refused, &mapsunder))
            FUZZ_EXPECT(c >= ' ' && c <= '~');
        for (char c : runsetting(mapsunder, set, false))
            FUZZ_EXPECT(c >= ' ' && c <= '~');
    }

    // Again a row at a time with the pixels' marks asked for: the same
    // bytes, and each pixel marked for what became of it.
    std::vector<std::uint8_t> again(image.pixels.get(), image.pixels.get() + size);
    std::vector<std::uint8_t> marks(std::size_t{image.width} * image.height, back::kept);
    back::mapstats statsagain;
    auto maprows = [&](back::alphakind kind) {
        std::fill(marks.begin(), marks.end(), back::kept);
        back::rowmapper rows(colours, image, kind, mode, again.data(), statsagain, marks.data(), traits);
        for (std::uint32_t y = 0; y < image.height; ++y)
            FUZZ_EXPECT(rows.maprow(y, picture.pixel(0, y)));
        return rows.again();
    };
    // An alpha channel found to be on/off is mapped a second time as such.
    if (maprows(back::alphakindof(picture)))
        maprows(back::alphakind::onoff);
    FUZZ_EXPECT(again == out);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::size_t at = std::size_t{y} * image.stride + x;
            const std::uint8_t mark = marks[std::size_t{y} * image.width + x];
            FUZZ_EXPECT(mark == (counted[std::size_t{y} * image.width + x] ? back::approximated
                                 : out[at] != image.pixels[at]          ? back::changed
                                                                        : back::kept));
        }

    // The picture of what was mapped, as the converters would show it, comes
    // back onto the mapped indices with nothing changed or outside.
    if ((mode == back::mapmode::exact && outside > 0) || crossing)
        return;
    bitmap result = makebitmap(image.width, image.height, image.flags);
    std::memcpy(result.pixels.get(), out.data(), size);
    pngio::rgbaimage shown;
    shown.width = picture.width;
    shown.height = picture.height;
    shown.hasalpha = picture.hasalpha;
    shown.colortype = picture.hasalpha ? 6 : 2;  // RGBA or RGB
    shown.rgba.reset(new std::uint8_t[std::size_t{shown.width} * shown.height * 4]);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            std::memcpy(shown.rgba.get() + (std::size_t{y} * shown.width + x) * 4,
                        colours[out[std::size_t{y} * image.stride + x]], 4);
    std::vector<std::uint8_t> returned(out);
    back::mapstats statsback;
    FUZZ_EXPECT(back::mappicture(colours, result, shown, back::mapmode::exact, returned.data(), statsback) ==
                back::mapoutcome::mapped);
    FUZZ_EXPECT(statsback.changed == 0 && statsback.outside == 0 && returned == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    pngio::decodelimits limits;
    limits.maxwidth = largest;
    limits.maxheight = largest;
    pngio::rgbaimage picture;
    const pngio::decodeoutcome decoded = pngio::decode(data + 1, size - 1, limits, picture);
    if (!decoded) {
        FUZZ_EXPECT(!picture.rgba);
        for (char c : decoded.describe())
            FUZZ_EXPECT(c >= ' ' && c <= '~');
        if (decoded.failure == pngio::decodefailure::toolarge)
            FUZZ_EXPECT(picture.width > largest || picture.height > largest);
        return 0;
    }
    FUZZ_EXPECT(picture.width > 0 && picture.height > 0 && picture.width <= largest && picture.height <= largest);

    const pplset& set = pngbackset(selector);
    const pal::palfind found = pal::findpal(set.palettes[0].index, set.name);
    FUZZ_EXPECT(found.pal != nullptr);
    const std::uint32_t flags = pngbackflags(selector);
    std::uint8_t colours[256][4];
    indexcolours(*found.pal, flags, colours);
    const bitmap image = makebitmap(picture.width, picture.height, flags);
    const unsigned mode = selector & 3u;
    checkmapping(colours, image, picture,
                 mode == 0   ? back::mapmode::exact
                 : mode == 1 ? back::mapmode::nearest
                             : back::mapmode::dither,
                 set.name, plat::bytebuffer(data + 1, data + size));
    return 0;
}
