// The colour ramps of the built-in palettes, generated at compile time.
//
// A palette is laid out the way a painter lays one out: colours 1 to 15 are a
// tinted grey ramp, and every block of 16 colours after that is a ramp of one
// hue running from shadow to highlight (two neighbouring blocks may join into
// one ramp of 32).  The hues come from a theme; a seed shuffles them, nudges
// each one a little and decides which blocks join.  The same theme and seed
// always give the same colours, which is what lets palettes that must be equal
// across sets be equal without storing them twice in the source.
#pragma once

#include <cstdint>

namespace palgen {

struct rgb {
    int r, g, b;
};

// clang-format off
enum class theme : int {
    general, effects, desert, badlands, ice, lush, mars, mud, alien, shell, shelle3, dusk,
};
// clang-format on

constexpr int huecount = 10;

struct themedata {
    rgb grey;            // the middle of the grey ramp
    rgb hues[huecount];  // mid tones of the hue ramps
};

// Mid tones, chosen so that the ramp through them passes their own hue at
// full strength; the ends of each ramp are derived in shade().
// clang-format off
constexpr themedata themes[] = {
    // general: the sprite colours shared by many sets
    {{128, 126, 122},
     {{214, 168, 128}, {138, 140, 150}, {100, 120, 66}, {52, 92, 178}, {186, 44, 40},
      {228, 196, 62}, {128, 88, 58}, {226, 128, 42}, {58, 176, 196}, {128, 72, 160}}},
    // effects: fire, smoke and energy
    {{120, 120, 124},
     {{240, 140, 30}, {250, 214, 70}, {150, 146, 140}, {60, 130, 240}, {90, 210, 80},
      {220, 70, 200}, {200, 50, 24}, {70, 220, 240}, {214, 222, 230}, {140, 90, 230}}},
    // desert: sand, ochre, terracotta, dry grass, pale sky
    {{140, 128, 112},
     {{214, 184, 124}, {202, 142, 62}, {182, 94, 52}, {142, 132, 82}, {152, 182, 210},
      {152, 132, 110}, {192, 172, 92}, {112, 82, 60}, {230, 206, 160}, {168, 112, 72}}},
    // badlands: red clay, sandstone, shale, sage, bone
    {{136, 120, 114},
     {{182, 82, 50}, {202, 132, 62}, {212, 162, 112}, {122, 102, 122}, {132, 142, 100},
      {162, 72, 40}, {222, 210, 180}, {112, 132, 162}, {150, 96, 70}, {190, 150, 90}}},
    // ice: snow, glacier blues, slate
    {{140, 148, 162},
     {{172, 212, 240}, {232, 238, 250}, {122, 192, 202}, {52, 92, 172}, {122, 132, 152},
      {172, 162, 212}, {92, 202, 232}, {92, 112, 132}, {200, 226, 236}, {70, 130, 200}}},
    // lush: grass, leaf, moss, bark, water, blossom
    {{124, 132, 118},
     {{82, 162, 62}, {52, 122, 42}, {112, 132, 52}, {162, 192, 72}, {112, 82, 52},
      {62, 122, 172}, {202, 62, 62}, {42, 142, 122}, {220, 200, 80}, {90, 150, 90}}},
    // mars: rust, oxide, dust, basalt, salmon sky
    {{134, 118, 112},
     {{182, 82, 42}, {152, 52, 32}, {212, 122, 62}, {202, 152, 112}, {92, 72, 72},
      {212, 152, 142}, {132, 82, 52}, {222, 172, 92}, {170, 100, 80}, {120, 60, 50}}},
    // mud: earth, clay, peat, swamp water
    {{120, 114, 104},
     {{122, 92, 62}, {82, 62, 42}, {112, 102, 62}, {152, 112, 82}, {82, 102, 62},
      {92, 72, 62}, {92, 102, 92}, {172, 142, 102}, {130, 120, 80}, {100, 80, 50}}},
    // alien: violets, teals, magentas, acid green
    {{122, 116, 134},
     {{132, 72, 182}, {42, 172, 162}, {192, 62, 162}, {142, 202, 62}, {62, 52, 142},
      {82, 212, 222}, {222, 122, 202}, {102, 62, 112}, {60, 140, 120}, {170, 110, 230}}},
    // shell: neutral greys and steel blues with a few accents
    {{128, 130, 134},
     {{128, 128, 128}, {72, 102, 152}, {42, 62, 112}, {142, 172, 212}, {112, 122, 136},
      {142, 132, 122}, {222, 172, 62}, {192, 62, 52}, {72, 162, 82}, {100, 110, 120}}},
    // shelle3: the same greys and blues, with teal and copper accents
    {{126, 130, 136},
     {{124, 128, 134}, {62, 96, 146}, {36, 56, 100}, {132, 166, 210}, {104, 116, 132},
      {138, 130, 124}, {40, 160, 160}, {190, 110, 60}, {150, 150, 170}, {90, 104, 124}}},
    // dusk: twilight violets, amber lamps, deep reds
    {{122, 114, 126},
     {{112, 82, 142}, {222, 162, 72}, {162, 52, 62}, {62, 112, 132}, {182, 132, 152},
      {72, 62, 102}, {202, 112, 62}, {142, 152, 172}, {92, 72, 82}, {230, 200, 150}}},
};
// clang-format on

// A well-mixing integer hash (the finaliser of a 32-bit multiplicative mixer).
constexpr std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

constexpr int clamp8(double v)
{
    if (v <= 0)
        return 0;
    if (v >= 255)
        return 255;
    // Only values above 0 come here, where this rounds half up like lround;
    // it is kept as written so that the built-in colours never change.
    return static_cast<int>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

constexpr double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Shade k of an n-shade ramp through base.  Shadows lean cool and highlights
// warm, as painted ramps do, so a ramp reads as one material under one light.
constexpr rgb shade(rgb base, int k, int n)
{
    const double t = (k + 0.5) / n;
    const double dr = base.r * 0.10 + 6, dg = base.g * 0.10 + 5, db = base.b * 0.14 + 14;
    const double lr = base.r + (255 - base.r) * 0.82;
    const double lg = base.g + (255 - base.g) * 0.78;
    const double lb = base.b + (255 - base.b) * 0.66;
    constexpr double mid = 0.55;
    if (t < mid) {
        // Ease out of the shadow so the dark end is not a run of near-blacks.
        const double u = t / mid;
        const double e = u * (2 - u);
        return {clamp8(lerp(dr, base.r, e)), clamp8(lerp(dg, base.g, e)), clamp8(lerp(db, base.b, e))};
    }
    const double u = (t - mid) / (1 - mid);
    const double e = u * u;
    return {clamp8(lerp(base.r, lr, e)), clamp8(lerp(base.g, lg, e)), clamp8(lerp(base.b, lb, e))};
}

// Fills red, green and blue of colours 1 to 254 from theme t and seed.  Alpha
// is 255 throughout, or, when graded, rises along each ramp towards a peak of
// its own (the first ramp's peak is 255): the dark end of a glow or a puff of
// smoke is the most see-through part of it.  Colours 0 and 255 are left alone.
constexpr void fill(std::uint8_t (&colors)[256][4], theme t, std::uint32_t seed, bool graded)
{
    const themedata& th = themes[static_cast<int>(t)];

    int order[huecount] = {};
    for (int i = 0; i < huecount; ++i)
        order[i] = i;
    for (int i = huecount - 1; i > 0; --i) {
        const int j = static_cast<int>(mix(seed ^ (0x9e3779b9U * static_cast<std::uint32_t>(i))) % (i + 1));
        const int o = order[i];
        order[i] = order[j];
        order[j] = o;
    }

    auto put = [&](int first, int n, rgb base, int peak) {
        for (int k = 0; k < n; ++k) {
            const int c = first + k;
            if (c < 1 || c > 254)
                continue;
            const rgb s = shade(base, k, n);
            colors[c][0] = static_cast<std::uint8_t>(s.r);
            colors[c][1] = static_cast<std::uint8_t>(s.g);
            colors[c][2] = static_cast<std::uint8_t>(s.b);
            colors[c][3] = static_cast<std::uint8_t>(graded ? clamp8(peak * (k + 1.0) / n) : 255);
        }
    };

    put(1, 15, th.grey, 255);

    int ramp = 0;
    for (int block = 1; block < 16; ++block, ++ramp) {
        const std::uint32_t h = mix(seed + 0x632be5abU * static_cast<std::uint32_t>(block));
        const bool join = block % 2 == 1 && block < 15 && (h & 3) == 0;
        rgb base = th.hues[order[ramp % huecount]];
        if (ramp >= huecount) {
            // Second time round a hue: a duller, lighter cousin, not a copy.
            base = {(base.r * 7 + 150 * 3) / 10, (base.g * 7 + 150 * 3) / 10, (base.b * 7 + 150 * 3) / 10};
        }
        base.r = clamp8(base.r + static_cast<int>((h >> 8) % 21) - 10);
        base.g = clamp8(base.g + static_cast<int>((h >> 13) % 21) - 10);
        base.b = clamp8(base.b + static_cast<int>((h >> 18) % 21) - 10);
        const int peak = ramp == 0 ? 255 : 128 + static_cast<int>((h >> 24) % 128);
        const int n = join ? 32 : 16;
        put(block * 16, n, base, peak);
        if (join)
            ++block;
    }
}

}  // namespace palgen
