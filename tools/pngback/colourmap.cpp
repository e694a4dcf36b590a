#include "colourmap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// The per-pixel loop keeps its quick tests inline and calls out for the
// rest.
#if defined(__GNUC__)
#define NOINLINE __attribute__((noinline))
#define ALWAYSINLINE __attribute__((always_inline))
#else
#define NOINLINE
#define ALWAYSINLINE
#endif

namespace back {

namespace {

// A colour as one word: red in the low byte, alpha in the high one.
using colourkey = std::uint32_t;

colourkey keyof(const std::uint8_t* c)
{
    return std::uint32_t{c[0]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16 | std::uint32_t{c[3]} << 24;
}

constexpr colourkey rgbonly = 0x00FFFFFFu;

std::uint8_t alphaof(colourkey key) { return static_cast<std::uint8_t>(key >> 24); }

// How a colour looks, for the distance of the nearest colour: each channel
// premultiplied by alpha and alpha scaled to match, all in 255ths of 255ths,
// so that nothing is ever divided.
struct visible {
    std::int64_t c[3];
    std::int64_t a;
};

visible visibleof(const std::uint8_t* rgba, bool withalpha)
{
    const std::int64_t alpha = withalpha ? rgba[3] : 255;
    return {{rgba[0] * alpha, rgba[1] * alpha, rgba[2] * alpha}, alpha * 255};
}

// The distance of two colours is how far apart they look laid over black and
// laid over white, whichever is further, summed over red, green and blue as
// squares.  For two opaque colours this is the plain squared RGB distance (the
// one a painter's colour picker suggests), scaled by a constant.  Alpha then
// counts as much as it shows: the colour of a nearly transparent pixel hardly
// moves its distance to anything, while an opaque pixel is far from every
// translucent index, since against one of the two backgrounds the difference
// shows.  Integers only (below 2^34), so every compiler and machine agrees.
std::uint64_t distance(const visible& p, const visible& q)
{
    std::uint64_t d = 0;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t overblack = p.c[k] - q.c[k];
        const std::int64_t overwhite = overblack + (q.a - p.a);
        d += static_cast<std::uint64_t>(std::max(overblack * overblack, overwhite * overwhite));
    }
    return d;
}

// The colours of the indices, and the lookup of an exact colour: an open
// hash of the 256 keys where the lowest index of each colour is kept.
class indextable {
public:
    indextable(const std::uint8_t colours[256][4], alphakind kind, const picturetraits& traits)
        : mask_(kind != alphakind::none ? ~colourkey{0} : rgbonly),
          onoff_(kind == alphakind::onoff),
          withalpha_(kind != alphakind::none),
          clearkept_(withalpha_ && traits.clearcolourskept),
          colourkey_(withalpha_ && traits.colourkey)
    {
        for (int i = 0; i < 256; ++i) {
            alphas_[i] = colours[i][3];
            keys_[i] = keyof(colours[i]) & mask_;
            if (withalpha_ && lowestclear_ < 0 && alphaof(keys_[i]) == 0)
                lowestclear_ = i;
            anyshown_ = anyshown_ || alphas_[i] != 0;
        }
        std::fill(std::begin(slots_), std::end(slots_), slot{0, -1});
        for (int i = 0; i < 256; ++i) {
            std::size_t at = slotof(keys_[i]);
            while (slots_[at].index >= 0 && slots_[at].key != keys_[i])
                at = (at + 1) % slotcount;
            if (slots_[at].index < 0)
                slots_[at] = {keys_[i], static_cast<std::int16_t>(i)};
        }
    }

    colourkey mask() const { return mask_; }
    const colourkey* keys() const { return keys_; }
    bool withalpha() const { return withalpha_; }
    bool colourkeyed() const { return colourkey_; }
    std::uint8_t alpha(std::uint8_t i) const { return alphas_[i]; }
    // Whether some index has alpha 0, and whether some index shows at all.
    bool anyclear() const { return lowestclear_ >= 0; }
    bool anyshown() const { return anyshown_; }

    // Whether index i is transparent or translucent.
    bool seethrough(std::uint8_t i) const { return alphas_[i] < 255; }

    // Whether a picture of on/off alpha leaves pixel the translucent index
    // current: alpha 0 where the index's alpha is below 128 (rounded to
    // the transparent colour, which need not be the pixel's), or the
    // index's own red, green and blue (rounded either way in its colour).
    // Where every index has alpha 0 (a palette that shows nothing), such a
    // picture keeps only one of their colours transparent and shows the
    // others opaque: a pixel opaque in its own index's red, green and blue
    // is that, since nothing painted there could show.
    bool onoffkeeps(colourkey pixel, std::uint8_t current) const
    {
        const std::uint8_t own = alphas_[current];
        if (own == 0)
            return !anyshown_ && alphaof(pixel) == 255 && ((pixel ^ keys_[current]) & rgbonly) == 0;
        if (own == 255)
            return false;
        const std::uint8_t alpha = alphaof(pixel);
        if (alpha == 0 && own < 128)
            return true;
        return (alpha == 0 || alpha == 255) && ((pixel ^ keys_[current]) & rgbonly) == 0;
    }

    // The index of exactly colour key, or -1.
    int exact(colourkey key) const
    {
        for (std::size_t at = slotof(key); slots_[at].index >= 0; at = (at + 1) % slotcount)
            if (slots_[at].key == key)
                return slots_[at].index;
        return -1;
    }

    // The index a pixel keeps or takes without any approximation, or -1.
    int match(colourkey pixel, std::uint8_t current) const
    {
        const colourkey key = pixel & mask_;
        if (key == keys_[current] || (onoff_ && onoffkeeps(key, current)))
            return current;
        if (withalpha_ && alphaof(key) == 0) {
            // Alpha 0 shows no colour: whatever an editor stored behind it,
            // a pixel of an index of alpha 0 is as it was.  Only a colour
            // table that still holds the transparent colours as written can
            // say that another transparent index was meant.
            if (alphas_[current] == 0) {
                const int other = clearkept_ ? exact(key) : -1;
                return other >= 0 ? other : current;
            }
            // A colour key shows every pixel of its colour transparent, the
            // untouched ones of an index opaque in that colour too: the key
            // cannot tell them from erased ones, so they stay.
            if (colourkey_ && alphas_[current] == 255 && ((key ^ keys_[current]) & rgbonly) == 0)
                return current;
        }
        if (const int found = exact(key); found >= 0)
            return found;
        // A picture of on/off alpha shows a translucent index painted there
        // opaque in its own colour.
        if (onoff_ && alphaof(key) == 255)
            for (int i = 0; i < 256; ++i)
                if (alphas_[i] != 0 && alphas_[i] != 255 && ((keys_[i] ^ key) & rgbonly) == 0)
                    return i;
        // An editor may store any red, green and blue behind alpha 0 (many
        // store black): such a pixel shows nothing, as every index of alpha
        // 0 does.  mask_ keeps alpha only for pictures that carry it.
        if (lowestclear_ >= 0 && alphaof(key) == 0)
            return alphaof(keys_[current]) == 0 ? current : lowestclear_;
        return -1;
    }

private:
    struct slot {
        colourkey key;
        std::int16_t index;  // -1: empty
    };
    static constexpr std::size_t slotcount = 512;

    static std::size_t slotof(colourkey key) { return (key * 0x9E3779B1u) >> 23; }

    colourkey mask_;
    bool onoff_;
    bool withalpha_;
    bool clearkept_;  // an indexed picture whose table keeps the transparent colours as written
    bool colourkey_;  // a picture whose transparency is a colour key
    std::uint8_t alphas_[256];
    colourkey keys_[256];
    int lowestclear_ = -1;
    bool anyshown_ = false;
    slot slots_[slotcount];
};

// 255 * 255: opaque, as visibleof scales alpha.
constexpr std::int64_t opaque = std::int64_t{255} * 255;

// Every index, in order.
constexpr std::array<std::uint8_t, 256> everyindex = [] {
    std::array<std::uint8_t, 256> all{};
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return all;
}();

// The nearest index of a colour, ties to the lowest index, with a cache of
// the colours already asked for: an edited picture repeats its colours.
//
// An opaque colour (every colour of a picture without alpha) is looked for
// among the candidates of its cell: red, green and blue are cut into 16
// ranges each, and a cell keeps, in index order, the indices that can be
// the nearest of some colour in it.  An index whose least distance to the
// cell is beyond the greatest distance of the best index cannot; every
// other one, and so every index at the nearest distance, is kept, so the
// search gives what a look at all 256 would.  A cell's candidates are found
// the first time a colour falls in it.  A translucent colour is compared
// with every index.
class nearestsearch {
public:
    // An opaque colour is never given an index of alpha 0 while some index
    // shows: an approximation changes colours, never what is transparent.
    nearestsearch(const std::uint8_t colours[256][4], bool withalpha) : withalpha_(withalpha), colours_(colours)
    {
        for (int i = 0; i < 256; ++i)
            anyshown_ = anyshown_ || colours[i][3] != 0;
    }

    // False when the memory could not be had.
    bool ready()
    {
        if (cache_)
            return true;
        cache_.reset(new (std::nothrow) cached[cachesize]());
        candidates_.reset(new (std::nothrow) std::uint8_t[cellcount * 256]);
        counts_.reset(new (std::nothrow) std::int16_t[cellcount]);
        if (!cache_ || !candidates_ || !counts_) {
            cache_.reset();
            return false;
        }
        std::fill(counts_.get(), counts_.get() + cellcount, std::int16_t{-1});
        for (int i = 0; i < 256; ++i)
            seen_[i] = visibleof(colours_[i], withalpha_);
        return true;
    }

    std::uint8_t find(const std::uint8_t rgba[4])
    {
        const colourkey key = keyof(rgba) & (withalpha_ ? ~colourkey{0} : rgbonly);
        cached& entry = cache_[(key * 0x9E3779B1u) >> (32 - cachebits)];
        if (entry.filled && entry.key == key)
            return entry.index;
        const visible p = visibleof(rgba, withalpha_);
        std::uint8_t best = 0;
        if (p.a == opaque) {
            const std::size_t cell = static_cast<std::size_t>(rgba[0] >> cellbits) << (2 * (8 - cellbits)) |
                                     static_cast<std::size_t>(rgba[1] >> cellbits) << (8 - cellbits) |
                                     static_cast<std::size_t>(rgba[2] >> cellbits);
            if (counts_[cell] < 0)
                fillcell(cell, rgba);
            best = nearestof(p, candidates_.get() + cell * 256, counts_[cell]);
        } else {
            best = nearestof(p, everyindex.data(), 256);
        }
        entry = {key, best, true};
        return best;
    }

private:
    struct cached {
        colourkey key;
        std::uint8_t index;
        bool filled;
    };
    static constexpr int cachebits = 12;
    static constexpr std::size_t cachesize = std::size_t{1} << cachebits;
    static constexpr int cellbits = 4;  // 16 values of a channel to a cell
    static constexpr std::size_t cellcount = std::size_t{1} << (3 * (8 - cellbits));

    // The first of the nearest of count indices, given in index order.
    std::uint8_t nearestof(const visible& p, const std::uint8_t* indices, int count) const
    {
        std::uint8_t best = indices[0];
        std::uint64_t bestdistance = distance(p, seen_[best]);
        for (int n = 1; n < count && bestdistance > 0; ++n) {
            const std::uint64_t d = distance(p, seen_[indices[n]]);
            if (d < bestdistance) {
                bestdistance = d;
                best = indices[n];
            }
        }
        return best;
    }

    // The least and the greatest of one channel's term of the distance of
    // an opaque colour whose channel runs from first to last, to index q.
    // The term, max(b*b, w*w) with b = 255 * x - q.c and w = b + q.a - 255 * 255,
    // is convex in x: its least is at one of the two whole values around
    // where b = -w, its greatest at an end.
    static void termrange(std::int64_t first, std::int64_t last, std::int64_t qc, std::int64_t qa, std::uint64_t& least,
                          std::uint64_t& most)
    {
        auto term = [&](std::int64_t x) {
            const std::int64_t b = 255 * x - qc;
            const std::int64_t w = b + qa - opaque;
            return static_cast<std::uint64_t>(std::max(b * b, w * w));
        };
        // b = -w where 2 * 255 * x = 2 * qc + 255 * 255 - qa.
        const std::int64_t turn = std::clamp<std::int64_t>((2 * qc + opaque - qa) / 510, first, last);
        least = std::min(term(turn), term(std::min(turn + 1, last)));
        most = std::max(term(first), term(last));
    }

    void fillcell(std::size_t cell, const std::uint8_t rgba[4])
    {
        std::int64_t first[3];
        for (int k = 0; k < 3; ++k)
            first[k] = rgba[k] >> cellbits << cellbits;
        std::uint64_t least[256];
        std::uint64_t bound = UINT64_MAX;
        for (int i = 0; i < 256; ++i) {
            if (!shown(i)) {
                least[i] = UINT64_MAX;
                continue;
            }
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            for (int k = 0; k < 3; ++k) {
                std::uint64_t l = 0;
                std::uint64_t h = 0;
                termrange(first[k], first[k] + (1 << cellbits) - 1, seen_[i].c[k], seen_[i].a, l, h);
                low += l;
                high += h;
            }
            least[i] = low;
            bound = std::min(bound, high);
        }
        std::uint8_t* kept = candidates_.get() + cell * 256;
        std::int16_t count = 0;
        for (int i = 0; i < 256; ++i)
            if (least[i] <= bound && shown(i))
                kept[count++] = static_cast<std::uint8_t>(i);
        counts_[cell] = count;
    }

    // Whether an opaque colour may take index i.
    bool shown(int i) const { return !anyshown_ || colours_[i][3] != 0; }

    bool withalpha_;
    bool anyshown_ = false;
    const std::uint8_t (*colours_)[4];
    visible seen_[256] = {};
    std::unique_ptr<cached[]> cache_;
    // For each cell, its candidates (up to 256) and their number, -1 while
    // the cell has not been looked at.
    std::unique_ptr<std::uint8_t[]> candidates_;
    std::unique_ptr<std::int16_t[]> counts_;
};

// Floyd-Steinberg error diffusion in serpentine order (rows alternately left
// to right and right to left, which keeps the diffusion from drifting one
// way).  A pixel's error is the difference between what it asked for (its
// colour plus the error it received) and the colour of the index it got:
// 7/16 of it goes on to the next pixel of the row, 3/16, 5/16 and 1/16 to the
// three below.  Red, green and blue errors are weighted by the alpha asked
// for, since the colour of a transparent pixel shows nothing to make up for.
// Errors are kept in sixteenths, as integers.
class diffusion {
public:
    explicit diffusion(std::uint32_t width) : width_(width) {}

    // False when the memory could not be had.  Taken at the first pixel that
    // needs it, in any row: until then every error was zero.
    bool ready()
    {
        if (rows_)
            return true;
        rows_.reset(new (std::nothrow) std::int32_t[rowsize() * 2]());
        if (!rows_)
            return false;
        point();
        return true;
    }

    // Starts row y: the errors received from the row above become current.
    void startrow(std::uint32_t y)
    {
        y_ = y;
        lefttoright_ = y % 2 == 0;
        if (!rows_)
            return;
        point();
        std::fill(next_, next_ + rowsize(), 0);
    }

    bool lefttoright() const { return lefttoright_; }

    // The colour pixel x asks for: its own plus the error it received.
    void target(std::uint32_t x, const std::uint8_t rgba[4], bool withalpha, std::uint8_t out[4]) const
    {
        const std::int32_t* received = current_ + (std::size_t{x} + 1) * 4;
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<std::uint8_t>(std::clamp(rgba[k] + received[k] / 16, 0, 255));
        if (!withalpha)
            out[3] = 255;
    }

    void spread(std::uint32_t x, const std::uint8_t wanted[4], const std::uint8_t got[4], bool withalpha)
    {
        std::int32_t error[4];
        for (int k = 0; k < 3; ++k)
            error[k] = (wanted[k] - got[k]) * wanted[3] / 255;
        error[3] = withalpha ? wanted[3] - got[3] : 0;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) + 1;
        const std::ptrdiff_t ahead = lefttoright_ ? 1 : -1;
        for (int k = 0; k < 4; ++k) {
            current_[(at + ahead) * 4 + k] += error[k] * 7;
            next_[(at - ahead) * 4 + k] += error[k] * 3;
            next_[at * 4 + k] += error[k] * 5;
            next_[(at + ahead) * 4 + k] += error[k];
        }
    }

private:
    std::size_t rowsize() const { return (std::size_t{width_} + 2) * 4; }

    // The two rows take turns: even rows receive in the first.
    void point()
    {
        current_ = rows_.get() + (y_ % 2 == 0 ? 0 : rowsize());
        next_ = rows_.get() + (y_ % 2 == 0 ? rowsize() : 0);
    }

    std::uint32_t width_;
    std::uint32_t y_ = 0;
    bool lefttoright_ = true;
    // Two rows of width + 2 entries of four channels: one entry of margin on
    // each side takes what falls off the picture.
    std::unique_ptr<std::int32_t[]> rows_;
    std::int32_t* current_ = nullptr;
    std::int32_t* next_ = nullptr;
};

// Whether two stats hold the same counts but for changed (a first pixel is
// noted only with a count).
bool samecounts(const mapstats& a, const mapstats& b)
{
    return a.outside == b.outside && a.outsidekept == b.outsidekept && a.flattened == b.flattened &&
           a.flattenedoutside == b.flattenedoutside && a.erasednoclear == b.erasednoclear &&
           a.paintednoshown == b.paintednoshown && a.keyed == b.keyed;
}

void noteoutside(mapstats& stats, std::uint32_t x, std::uint32_t y, const std::uint8_t* rgba)
{
    if (stats.outside++ == 0) {
        stats.firstx = x;
        stats.firsty = y;
        std::copy(rgba, rgba + 4, stats.firstrgba);
    }
}

// The first outside pixel in row order, though dither meets a row from the
// right every second time.
void noteoutsideinorder(mapstats& stats, std::uint32_t x, std::uint32_t y, const std::uint8_t* rgba)
{
    if (stats.outside > 0 && stats.firsty == y && x < stats.firstx) {
        stats.firstx = x;
        std::copy(rgba, rgba + 4, stats.firstrgba);
    }
    noteoutside(stats, x, y, rgba);
}

// Everything but the pixels that keep their index: the lookup of an exact
// colour, the pixels outside, the nearest colour and the diffusion.
class mapper {
public:
    mapper(const std::uint8_t colours[256][4], bool withalpha, mapmode mode, std::uint32_t width,
           const indextable& table, mapstats& stats)
        : colours_(colours), withalpha_(withalpha), mode_(mode), table_(table), stats_(stats), errors_(width)
    {
        std::fill(std::begin(lastindex_), std::end(lastindex_), std::int16_t{-1});
    }

    void startrow(std::uint32_t y) { errors_.startrow(y); }

    // A repainted area gives many pixels of one index the same new colour:
    // the last exact answer for each current index is kept, and found here
    // without a call.
    bool remembered(colourkey key, std::uint8_t current, std::uint8_t& index)
    {
        if (lastindex_[current] < 0 || lastkey_[current] != key)
            return false;
        index = static_cast<std::uint8_t>(lastindex_[current]);
        stats_.changed += index != current;
        return true;
    }

    // The direction of the row just started: dither alternates.
    bool lefttoright() const { return mode_ != mapmode::dither || errors_.lefttoright(); }

    // Maps pixel (x, y) of colour rgba and current index current into
    // index (left alone for a pixel outside in exact mode).  False when
    // scratch memory could not be had.
    bool map(std::uint32_t x, std::uint32_t y, const std::uint8_t* rgba, std::uint8_t current, std::uint8_t& index)
    {
        const colourkey key = keyof(rgba);
        int found = table_.match(key, current);
        if (found >= 0) {
            lastkey_[current] = key;
            lastindex_[current] = static_cast<std::int16_t>(found);
        } else {
            if (mode_ == mapmode::dither)
                noteoutsideinorder(stats_, x, y, rgba);
            else
                noteoutside(stats_, x, y, rgba);
            // What no index can show is left for the caller to refuse: a
            // pixel erased where no index is transparent, or one painted
            // opaque where every index is.
            const bool clear = table_.withalpha() && rgba[3] == 0;
            if (clear && !table_.anyclear()) {
                ++stats_.erasednoclear;
                return true;
            }
            if (!clear && rgba[3] == 255 && !table_.anyshown()) {
                ++stats_.paintednoshown;
                return true;
            }
            if (mode_ == mapmode::exact)
                return true;
            if (!search_) {
                search_.reset(new (std::nothrow) nearestsearch(colours_, withalpha_));
                if (!search_)
                    return false;
            }
            if (!search_->ready())
                return false;
            if (mode_ == mapmode::nearest) {
                found = search_->find(rgba);
            } else {
                if (!errors_.ready())
                    return false;
                std::uint8_t wanted[4];
                errors_.target(x, rgba, withalpha_, wanted);
                // The error never makes an opaque pixel see-through.
                if (rgba[3] == 255)
                    wanted[3] = 255;
                found = search_->find(wanted);
                errors_.spread(x, wanted, colours_[found], withalpha_);
            }
            stats_.outsidekept += found == current;
        }
        // An exact pixel passes on no error: what it received stops at it,
        // so the colours of the palette painted around a blend stay clean.
        index = static_cast<std::uint8_t>(found);
        if (found != current)
            ++stats_.changed;
        return true;
    }

private:
    const std::uint8_t (*colours_)[4];
    bool withalpha_;
    mapmode mode_;
    const indextable& table_;
    mapstats& stats_;
    // Built only once a pixel needs them: most pictures come back unedited.
    std::unique_ptr<nearestsearch> search_;
    diffusion errors_;
    colourkey lastkey_[256] = {};
    std::int16_t lastindex_[256];  // -1: none yet
};

}  // namespace

// What the mapping of one picture keeps from row to row.
struct rowmapper::state {
    state(const std::uint8_t colours[256][4], alphakind kind, const picturetraits& traits, mapmode mode,
          std::uint32_t width, mapstats& stats)
        : table(colours, kind == alphakind::channel ? alphakind::full : kind, traits),
          slow(colours, kind != alphakind::none, mode, width, table, stats)
    {
        std::fill(std::begin(lastentry), std::end(lastentry), std::int16_t{-1});
    }
    indextable table;
    mapper slow;
    // The keys of the table an indexed picture's rows index, made at its
    // first row.
    const std::uint8_t (*keyed)[4] = nullptr;
    colourkey tablekeys[256];
    // For an indexed picture, the last table entry each current index met
    // off the quick test (-1: none yet) and the index it took, where that
    // touched no count but changed: the next such pixel takes it at once.
    std::int16_t lastentry[256];
    std::uint8_t lasttaken[256];
};

namespace {

// Where maprowfrom takes each pixel's colour: a row of RGBA pixels, or a
// row of indices into a table whose keys are made once.
struct rgbarow {
    const std::uint8_t* pixels;
    colourkey key(std::uint32_t x) const { return keyof(pixels + std::size_t{x} * 4); }
    const std::uint8_t* rgba(std::uint32_t x) const { return pixels + std::size_t{x} * 4; }
};

struct indexrow {
    const std::uint8_t* indices;
    const std::uint8_t (*table)[4];
    const colourkey* keys;
    colourkey key(std::uint32_t x) const { return keys[indices[x]]; }
    const std::uint8_t* rgba(std::uint32_t x) const { return table[indices[x]]; }
};

}  // namespace

rowmapper::rowmapper(const std::uint8_t colours[256][4], const bitmap& image, alphakind kind, mapmode mode,
                     std::uint8_t* out, mapstats& stats, std::uint8_t* marks, const picturetraits& traits) noexcept
    : image_(image), out_(out), marks_(marks), stats_(stats), mode_(mode), kind_(kind)
{
    stats = mapstats();
    if (image.width == 0 || image.height == 0 || !image.pixels)
        return;
    state_.reset(new (std::nothrow) state(colours, kind, traits, mode, image.width, stats));
    failed_ = !state_;
}

rowmapper::~rowmapper() = default;

bool rowmapper::maprow(std::uint32_t y, const std::uint8_t* pixels) noexcept { return maprowfrom(y, rgbarow{pixels}); }

bool rowmapper::maprowindexed(std::uint32_t y, const std::uint8_t* indices, const std::uint8_t table[256][4]) noexcept
{
    if (failed_)
        return false;
    if (!state_)
        return true;
    if (state_->keyed != table) {
        for (int i = 0; i < 256; ++i)
            state_->tablekeys[i] = keyof(table[i]);
        state_->keyed = table;
    }
    return maprowfrom(y, indexrow{indices, table, state_->tablekeys});
}

template <class source>
bool rowmapper::maprowfrom(std::uint32_t y, const source& pixels) noexcept
{
    if (failed_)
        return false;
    if (!state_ || y >= image_.height)
        return true;
    const colourkey mask = state_->table.mask();
    const colourkey* keys = state_->table.keys();
    mapper& slow = state_->slow;
    const std::uint8_t* own = image_.pixels.get() + std::size_t{y} * image_.stride;
    std::uint8_t* row = out_ + std::size_t{y} * image_.stride;
    std::uint8_t* marks = marks_ ? marks_ + std::size_t{y} * image_.width : nullptr;
    slow.startrow(y);
    const indextable& table = state_->table;
    const bool channel = kind_ == alphakind::channel;
    const bool flat = kind_ == alphakind::none;
    // Everything but the quick tests below: called for few pixels.
    auto slowpath = [&](std::uint32_t x, std::uint8_t current, colourkey key) NOINLINE {
        if (channel && table.onoffkeeps(key, current))
            ++onoffkept_;
        const bool flattened = flat && table.seethrough(current);
        stats_.flattened += flattened;
        const std::uint64_t outside = stats_.outside;
        const bool done = slow.remembered(key, current, row[x]) || slow.map(x, y, pixels.rgba(x), current, row[x]);
        if (stats_.outside != outside && flattened && stats_.flattenedoutside++ == 0)
            std::copy(pixels.rgba(x), pixels.rgba(x) + 4, stats_.flattenedrgba);
        // The pixels of a colour key's colour kept as drawn.
        if (table.colourkeyed() && (key >> 24) == 0 && row[x] == current && table.alpha(current) == 255 &&
            ((key ^ keys[current]) & rgbonly) == 0 && stats_.keyed++ == 0)
            std::copy(pixels.rgba(x), pixels.rgba(x) + 3, stats_.keyrgb);
        if (marks)
            marks[x] = stats_.outside != outside ? approximated : row[x] != current ? changed : kept;
        return done;
    };
    if (channel && !sawtranslucent_)
        for (std::uint32_t x = 0; x < image_.width; ++x)
            sawtranslucent_ = sawtranslucent_ || static_cast<std::uint8_t>(alphaof(pixels.key(x)) - 1) < 254;
    const std::uint32_t width = image_.width;
    const bool forward = slow.lefttoright();
    if constexpr (std::is_same_v<source, indexrow>) {
        // Most pixels keep their index: that test comes first.  Next, the
        // answer already found for the same entry over the same index (a
        // repainted area gives many such pixels), where finding it touched
        // no count but changed.  The counts and bounds stay in registers.
        std::int16_t* lastentry = state_->lastentry;
        std::uint8_t* lasttaken = state_->lasttaken;
        const std::uint8_t* entries = pixels.indices;
        const colourkey* entrykeys = pixels.keys;
        std::uint64_t counted = 0;
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint32_t x = forward ? i : width - 1 - i;
            const std::uint8_t current = own[x];
            const std::uint8_t entry = entries[x];
            if ((entrykeys[entry] & mask) == keys[current]) {
                row[x] = current;
                continue;
            }
            if (lastentry[current] == entry) {
                const std::uint8_t taken = lasttaken[current];
                row[x] = taken;
                counted += taken != current;
                if (marks)
                    marks[x] = taken != current ? changed : kept;
                continue;
            }
            stats_.changed += counted;
            counted = 0;
            const mapstats before = stats_;
            const std::uint64_t onoffbefore = onoffkept_;
            if (!slowpath(x, current, entrykeys[entry])) {
                failed_ = true;
                return false;
            }
            if (onoffkept_ == onoffbefore && samecounts(before, stats_)) {
                lastentry[current] = entry;
                lasttaken[current] = row[x];
            }
        }
        stats_.changed += counted;
        return true;
    } else {
        // Most pixels keep their index: that test alone stays in the loop.
        auto one = [&](std::uint32_t x) ALWAYSINLINE {
            const std::uint8_t current = own[x];
            const colourkey key = pixels.key(x);
            if ((key & mask) == keys[current]) {
                row[x] = current;
                return true;
            }
            return slowpath(x, current, key);
        };
        bool mapped = true;
        for (std::uint32_t i = 0; mapped && i < width; ++i)
            mapped = one(forward ? i : width - 1 - i);
        failed_ = !mapped;
        return mapped;
    }
}

mapoutcome rowmapper::outcome() const noexcept
{
    if (failed_)
        return mapoutcome::outofmemory;
    if (stats_.erasednoclear > 0 || stats_.paintednoshown > 0)
        return mapoutcome::crossing;
    return mode_ == mapmode::exact && stats_.outside > 0 ? mapoutcome::outside : mapoutcome::mapped;
}

bool rowmapper::again() const noexcept
{
    return !failed_ && kind_ == alphakind::channel && resolved() == alphakind::onoff && onoffkept_ > 0;
}

alphakind rowmapper::resolved() const noexcept
{
    if (kind_ != alphakind::channel)
        return kind_;
    return sawtranslucent_ ? alphakind::full : alphakind::onoff;
}

picturetraits picturetraitsof(const pngio::rgbaimage& picture, const std::uint8_t colours[256][4]) noexcept
{
    constexpr int alphachannel = 4;  // PNG_COLOR_MASK_ALPHA
    constexpr int indexed = 3;       // PNG_COLOR_TYPE_PALETTE
    picturetraits traits;
    traits.colourkey = picture.hasalpha && picture.colortype != indexed && (picture.colortype & alphachannel) == 0;
    if (picture.colortype != indexed)
        return traits;
    // The table's distinct entries of alpha 0, each one an index's colour.
    colourkey seen[256];
    int distinct = 0;
    for (int i = 0; i < picture.plteentries && i < 256; ++i) {
        if (picture.table[i][3] != 0)
            continue;
        const colourkey key = keyof(picture.table[i]);
        if (std::find(seen, seen + distinct, key) != seen + distinct)
            continue;
        bool written = false;
        for (int j = 0; j < 256 && !written; ++j)
            written = keyof(colours[j]) == key;
        if (!written)
            return traits;
        seen[distinct++] = key;
    }
    traits.clearcolourskept = distinct >= 2;
    return traits;
}

alphakind alphakindof(const pngio::rgbaimage& picture) noexcept
{
    constexpr int alphachannel = 4;  // PNG_COLOR_MASK_ALPHA
    constexpr int indexed = 3;       // PNG_COLOR_TYPE_PALETTE
    if (!picture.hasalpha)
        return alphakind::none;
    if ((picture.colortype & alphachannel) != 0)
        return alphakind::channel;
    if (picture.colortype == indexed)
        return picture.trnstranslucent ? alphakind::full : alphakind::onoff;
    return alphakind::onoff;
}

mapoutcome mappicture(const std::uint8_t colours[256][4], const bitmap& image, const pngio::rgbaimage& picture,
                      mapmode mode, std::uint8_t* out, mapstats& stats, std::uint8_t* marks) noexcept
{
    stats = mapstats();
    if (image.width == 0 || image.height == 0)
        return mapoutcome::mapped;
    if (picture.width != image.width || picture.height != image.height || !picture.rgba || !image.pixels)
        return mapoutcome::outside;  // the caller's check failed; nothing is touched

    const picturetraits traits = picturetraitsof(picture, colours);
    auto maprows = [&](alphakind kind, bool& again) {
        if (marks)
            std::fill(marks, marks + std::size_t{image.width} * image.height, kept);
        rowmapper rows(colours, image, kind, mode, out, stats, marks, traits);
        for (std::uint32_t y = 0; y < image.height; ++y)
            if (!rows.maprow(y, picture.rgba.get() + std::size_t{y} * image.width * 4))
                return mapoutcome::outofmemory;
        again = rows.again();
        return rows.outcome();
    };
    bool again = false;
    const mapoutcome outcome = maprows(alphakindof(picture), again);
    return again ? maprows(alphakind::onoff, again) : outcome;
}

}  // namespace back
