// The 19 built-in palette sets, built at compile time.
//
// Which palettes must be equal across sets decides what each one is generated
// from: a palette shared by a whole family is generated from the family, one
// shared by a day set and its night set from the pair, and so on.  Equal keys
// give equal bytes, so the sharing holds without a stored copy to keep in step.
#include "palette.h"

#include <array>

#include "palettegen.h"

namespace {

constexpr int maxcount = 17;

struct setinfo {
    const char* name;
    int pair;  // day/night pair number, -1 for the sets outside the pairs
    bool night;
    int family;  // 1 or 2, 0 for neither
    palgen::theme theme;
    std::int32_t count;
    std::int32_t indices[maxcount];
};

using palgen::theme;

// clang-format off
constexpr setinfo sets[pplsetcount] = {
    {"alienday", 0, false, 1, theme::alien, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 520, 503, 509, 1071}},
    {"aliennight", 0, true, 1, theme::alien, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 520, 503, 509, 1071}},
    {"desertday", 1, false, 1, theme::desert, 15,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 500, 503, 509, 510, 1071}},
    {"desertnight", 1, true, 1, theme::desert, 15,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 500, 503, 509, 510, 1071}},
    {"iceday", 2, false, 1, theme::ice, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 504, 509, 1071}},
    {"icenight", 2, true, 1, theme::ice, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 504, 509, 1071}},
    {"lushday", 3, false, 1, theme::lush, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 506, 509, 1071}},
    {"lushnight", 3, true, 1, theme::lush, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 506, 509, 1071}},
    {"marsday", 4, false, 1, theme::mars, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 519, 509, 1071}},
    {"marsnight", 4, true, 1, theme::mars, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 519, 509, 1071}},
    {"mudday", 5, false, 1, theme::mud, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 518, 509, 1071}},
    {"mudnight", 5, true, 1, theme::mud, 14,
     {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 518, 509, 1071}},
    {"Shell", -1, false, 1, theme::shell, 5, {-1, -2, 5150, 1136, 4294}},
    {"badlandsday", 6, false, 2, theme::badlands, 17,
     {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135, 1136, 1467, 5150, 524, 526, 528, 509, 1071}},
    {"badlandsnight", 6, true, 2, theme::badlands, 17,
     {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135, 1136, 1467, 5150, 524, 526, 528, 509, 1071}},
    {"Shelle3", -1, false, 2, theme::shelle3, 5, {-1, -2, 5150, 1136, 4294}},
    {"morrowen", -1, false, 0, theme::dusk, 1, {-1}},
    {"lushdaye3", 7, false, 2, theme::lush, 15,
     {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135, 1136, 1467, 5150, 527, 509, 1071}},
    {"lushnighte3", 7, true, 2, theme::lush, 15,
     {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135, 1136, 1467, 5150, 527, 509, 1071}},
};
// clang-format on

constexpr std::uint32_t kindof(std::int32_t index)
{
    switch (index) {
    case -2:
    case 1976:
    case 1977:
    case 1978:
    case 1979: return 2;
    case 1975: return 6;
    case 1974: return 8;
    default: return 1;
    }
}

// What a palette's colours are generated from: the scope over which the
// palette is shared, and which member of that scope it belongs to.
enum class scope : std::uint32_t { daynight, family, pair, set };

struct source {
    scope over;
    int id;
    theme look;
};

constexpr source sourceof(int s, std::int32_t index)
{
    const setinfo& set = sets[s];
    const theme familylook = set.family == 2 ? theme::shelle3 : theme::shell;
    switch (index) {
    case -1:
        // A pair shares its -1 palette but for colour 254, laid over afterwards.
        if (set.pair >= 0)
            return {scope::pair, set.pair, set.theme};
        return {scope::set, s, set.theme};
    case 509:
    case 1467: return {scope::daynight, 0, theme::general};
    case 503:
    case 1135:
    case 1974:
    case 1975: return {scope::family, set.family, theme::general};
    case 1976:
    case 1977:
    case 1978:
    case 1979: return {scope::family, set.family, theme::effects};
    case 1136:
    case 5150: return {scope::family, set.family, familylook};
    case 4294: return {scope::set, s, set.theme};
    default:
        // 1071 and the indices that only one pair holds.
        return {scope::pair, set.pair, set.theme};
    }
}

constexpr void setcolor(palette& p, int c, int r, int g, int b, int a)
{
    p.colors[c][0] = static_cast<std::uint8_t>(r);
    p.colors[c][1] = static_cast<std::uint8_t>(g);
    p.colors[c][2] = static_cast<std::uint8_t>(b);
    p.colors[c][3] = static_cast<std::uint8_t>(a);
}

constexpr void setalpha(palette& p, int first, int last, int a)
{
    for (int c = first; c <= last; ++c)
        p.colors[c][3] = static_cast<std::uint8_t>(a);
}

// Colours 212 to 229 of every day/night -1 palette: fixed marker colours that
// must read the same whatever the terrain.
constexpr int markers[18][3] = {
    {255, 255, 255}, {255, 255, 0}, {255, 0, 0},   {215, 215, 215}, {170, 158, 0}, {162, 158, 158},
    {121, 121, 121}, {4, 77, 4},    {4, 40, 4},    {0, 255, 0},     {0, 134, 0},   {0, 0, 1},
    {255, 0, 255},   {255, 0, 255}, {255, 0, 255}, {255, 0, 255},   {255, 0, 255}, {255, 0, 255},
};

// Colours 250 to 255 of the translucent effect palettes: glints and tints the
// effects draw with whatever else their palette holds.
constexpr int glints[6][4] = {
    {255, 248, 165, 128}, {0, 128, 255, 48}, {255, 255, 0, 48}, {0, 165, 255, 128}, {1, 1, 1, 140}, {0, 0, 1, 0},
};

constexpr palette make(int s, std::int32_t index)
{
    palette p{};
    p.index = index;
    p.kind = kindof(index);

    if (index == -2) {
        // A pure alpha ramp over near-black, for shadows.
        for (int c = 0; c < 256; ++c)
            setcolor(p, c, 0, 0, c == 0 ? 0 : 1, c);
        return p;
    }

    const source from = sourceof(s, index);
    const std::uint32_t seed =
        palgen::mix(static_cast<std::uint32_t>(index) * 0x9e3779b9U ^ (static_cast<std::uint32_t>(from.over) << 24) ^
                    static_cast<std::uint32_t>(from.id + 1));
    palgen::fill(p.colors, from.look, seed, p.kind == 2);

    const setinfo& set = sets[s];
    if (index == -1) {
        setalpha(p, 0, 255, 0);
        if (set.pair >= 0) {
            for (int m = 0; m < 18; ++m)
                setcolor(p, 212 + m, markers[m][0], markers[m][1], markers[m][2], 255);
            if (set.night) {
                // Night dims the one colour a pair does not share into a deep blue.
                const std::uint8_t* day = p.colors[254];
                setcolor(p, 254, day[0] / 4, day[1] / 4, 64 + day[2] / 2, 0);
            }
        }
        setcolor(p, 255, 255, 255, 255, 0);
    } else if (p.kind == 2) {
        for (int g = 0; g < 6; ++g)
            setcolor(p, 250 + g, glints[g][0], glints[g][1], glints[g][2], glints[g][3]);
    } else if (index == 5150) {
        setalpha(p, 230, 255, 0);
        setcolor(p, 255, 255, 255, 255, 0);
    } else {
        setcolor(p, 255, 0, 0, 1, 0);
        if (index == 1467)
            setalpha(p, 254, 254, 0);
        if (index == 4294) {
            setalpha(p, 0, 9, 0);
            setalpha(p, 110, 126, 0);
            setalpha(p, 232, 255, 0);
        }
    }
    setcolor(p, 0, 0, 0, 0, 0);
    return p;
}

template <int s>
constexpr auto buildrun()
{
    std::array<palette, sets[s].count> run{};
    for (int i = 0; i < sets[s].count; ++i)
        run[i] = make(s, sets[s].indices[i]);
    return run;
}

// One constant evaluation per set keeps each well inside the compilers'
// default limits on constant-evaluation steps.
template <int s>
constexpr auto run = buildrun<s>();

template <int s>
constexpr pplset entry()
{
    return {sets[s].name, run<s>.data(), &sets[s].count};
}

}  // namespace

constinit const pplset pplsets[pplsetcount] = {
    entry<0>(),  entry<1>(),  entry<2>(),  entry<3>(),  entry<4>(),  entry<5>(),  entry<6>(),
    entry<7>(),  entry<8>(),  entry<9>(),  entry<10>(), entry<11>(), entry<12>(), entry<13>(),
    entry<14>(), entry<15>(), entry<16>(), entry<17>(), entry<18>(),
};
