/*
 * Checks the palette table in pplsets against properties written out by hand, then checks how
 * palettes are looked up by index and set name. The array expected runs parallel to pplsets: the
 * same position must mean the same set in both, which the first test verifies and the later ones
 * rely on when they ask for a set's pair, family or day/night state. Most table tests visit the
 * palettes through eachpalette and compare bytes, alpha or colour steps. Tests that compare sets
 * find the counterpart with held, which goes through pal::findpal. The lookup tests call
 * pal::getglobalpal with standard output captured, since its messages are checked along with its
 * result.
 */
#include "palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "consolecapture.h"

namespace {

// What the table must hold, written out independently of the table itself.
struct expectedset {
    const char* name;
    int pair;  // day/night pair, -1 for "Shell", "Shelle3" and "morrowen"
    bool night;
    int family;  // 1 or 2, 0 for neither
    // In table order: the first test compares these position by position, so reordering a set
    // fails even when its members stay the same.
    std::vector<std::int32_t> indices;
};

// clang-format off
const std::vector<std::int32_t> alien = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 520, 503, 509, 1071};
const std::vector<std::int32_t> desert = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 500, 503, 509, 510, 1071};
const std::vector<std::int32_t> ice = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 504, 509, 1071};
const std::vector<std::int32_t> lush = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 506, 509, 1071};
const std::vector<std::int32_t> mars = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 519, 509, 1071};
const std::vector<std::int32_t> mud = {-1, -2, 1976, 1977, 1975, 1974, 1135, 1136, 1467, 5150, 503, 518, 509, 1071};
const std::vector<std::int32_t> shell = {-1, -2, 5150, 1136, 4294};
const std::vector<std::int32_t> badlands = {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135,
                                            1136, 1467, 5150, 524, 526, 528, 509, 1071};
const std::vector<std::int32_t> lushe3 = {-1, -2, 1976, 1977, 1978, 1979, 1975, 1974, 1135, 1136, 1467, 5150, 527, 509, 1071};

// A night set must directly follow its day set, because the pair test takes day + 1 as the night.
// The positions also serve as set numbers in lookups, so inserting a set in the middle shifts
// those too.
const expectedset expected[pplsetcount] = {
    {"alienday", 0, false, 1, alien},         {"aliennight", 0, true, 1, alien},
    {"desertday", 1, false, 1, desert},       {"desertnight", 1, true, 1, desert},
    {"iceday", 2, false, 1, ice},             {"icenight", 2, true, 1, ice},
    {"lushday", 3, false, 1, lush},           {"lushnight", 3, true, 1, lush},
    {"marsday", 4, false, 1, mars},           {"marsnight", 4, true, 1, mars},
    {"mudday", 5, false, 1, mud},             {"mudnight", 5, true, 1, mud},
    {"Shell", -1, false, 1, shell},           {"badlandsday", 6, false, 2, badlands},
    {"badlandsnight", 6, true, 2, badlands},  {"Shelle3", -1, false, 2, shell},
    {"morrowen", -1, false, 0, {-1}},         {"lushdaye3", 7, false, 2, lushe3},
    {"lushnighte3", 7, true, 2, lushe3},
};
// clang-format on

bool daynight(int s) { return expected[s].pair >= 0; }

std::uint32_t expectedkind(std::int32_t index)
{
    // The set is no input here: 1976 must be kind 2 in every set holding it. An index not listed
    // is expected to be kind 1, so a new palette of another kind needs a case.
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

// Calls f(set position, palette) for every palette of the table.
template <typename F>
void eachpalette(F f)
{
    // The counts come from the table itself, so a set that lost a palette would merely be visited
    // less. Tests that pick out particular indices therefore also count how many they saw.
    for (int s = 0; s < pplsetcount; ++s)
        for (std::int32_t i = 0; i < *pplsets[s].count; ++i)
            f(s, pplsets[s].palettes[i]);
}

// The palette of that index in set s, or null when the set lacks it.
const palette* held(int s, std::int32_t index)
{
    pal::palfind found = pal::findpal(index, pplsets[s].name);
    // findpal can hand back a palette other than the one asked for; exact tells the two apart, so
    // a substitute is never taken for the index wanted.
    return found.exact ? found.pal : nullptr;
}

std::string where(int s, const palette& p)
{
    return std::string(pplsets[s].name) + " index " + std::to_string(p.index);
}

// Compares the whole struct, index and kind included, so palettes of different index never count
// as equal even if their colours agree.
bool samebytes(const palette& a, const palette& b) { return std::memcmp(&a, &b, sizeof(palette)) == 0; }

// The channels are ints rather than bytes so that a failure prints them as numbers, not
// characters.
struct colour {
    int r, g, b, a;
    bool operator==(const colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const colour& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

void expectcolor(const palette& p, int c, colour want, const std::string& at)
{
    // The bytes of a colour lie in the order red, green, blue, alpha.
    const std::uint8_t* got = p.colors[c];
    EXPECT_EQ((colour{got[0], got[1], got[2], got[3]}), want) << at << " colour " << c;
}

}  // namespace

TEST(palettetable, setsholdtheirnamescountsandindicesintableorder)
{
    int total = 0;
    for (int s = 0; s < pplsetcount; ++s) {
        const pplset& set = pplsets[s];
        ASSERT_STREQ(set.name, expected[s].name);
        ASSERT_NE(set.count, nullptr);
        // Must stop the test on a mismatch: the loop below reads expected indices up to the
        // table's count and would run past their end if the table held more.
        ASSERT_EQ(*set.count, static_cast<std::int32_t>(expected[s].indices.size())) << set.name;
        for (std::int32_t i = 0; i < *set.count; ++i)
            EXPECT_EQ(set.palettes[i].index, expected[s].indices[i]) << set.name << " position " << i;
        total += *set.count;
    }
    // Twelve sets of family 1 in day/night pairs give 170 (five pairs of 14 and one of 15), the
    // badlands pair 34, the lushe3 pair 30, Shell and Shelle3 5 each and morrowen 1.
    EXPECT_EQ(total, 245);
}

TEST(palettetable, kinddependsontheindexalone)
{
    eachpalette([](int s, const palette& p) { EXPECT_EQ(p.kind, expectedkind(p.index)) << where(s, p); });
}

TEST(palettetable, colourzeroistransparentblack)
{
    eachpalette([](int s, const palette& p) { expectcolor(p, 0, {0, 0, 0, 0}, where(s, p)); });
}

TEST(palettetable, kindtwoisgradedalphaotherkindsareonoff)
{
    eachpalette([](int s, const palette& p) {
        std::set<int> alphas;
        for (const auto& c : p.colors)
            alphas.insert(c[3]);
        // Graded means at least 32 distinct alphas including both ends. The other kinds may hold
        // just one of 0 and 255, as the wholly transparent -1 of "Shell" does.
        if (p.kind == 2) {
            EXPECT_GE(alphas.size(), 32u) << where(s, p);
            EXPECT_TRUE(alphas.count(0) && alphas.count(255)) << where(s, p);
        } else {
            for (int a : alphas)
                EXPECT_TRUE(a == 0 || a == 255) << where(s, p) << " alpha " << a;
        }
    });
}

TEST(palettetable, minustwoisanalpharampovernearblack)
{
    int seen = 0;
    eachpalette([&](int s, const palette& p) {
        if (p.index != -2)
            return;
        // Colour c has alpha c, so colour 1 is (0, 0, 1, 1) and colour 255 is (0, 0, 1, 255). The
        // loop starts at 1 because colour 0 has blue 0, not 1.
        ++seen;
        for (int c = 1; c < 256; ++c)
            expectcolor(p, c, {0, 0, 1, c}, where(s, p));
    });
    // Every one of the 19 sets holds a -2 except morrowen.
    EXPECT_EQ(seen, 18);
}

TEST(palettetable, minusonealphaandmarkercolours)
{
    // One entry for each of colours 212 to 229; colour 223, for instance, is entry 11, (0, 0, 1,
    // 255).
    const colour markers[18] = {
        {255, 255, 255, 255}, {255, 255, 0, 255},   {255, 0, 0, 255},   {215, 215, 215, 255}, {170, 158, 0, 255},
        {162, 158, 158, 255}, {121, 121, 121, 255}, {4, 77, 4, 255},    {4, 40, 4, 255},      {0, 255, 0, 255},
        {0, 134, 0, 255},     {0, 0, 1, 255},       {255, 0, 255, 255}, {255, 0, 255, 255},   {255, 0, 255, 255},
        {255, 0, 255, 255},   {255, 0, 255, 255},   {255, 0, 255, 255},
    };
    for (int s = 0; s < pplsetcount; ++s) {
        const palette& p = pplsets[s].palettes[0];
        ASSERT_EQ(p.index, -1);
        for (int c = 0; c < 256; ++c) {
            // The markers exist in day/night sets alone. Elsewhere only alpha is checked, so the
            // hidden red, green and blue of a transparent colour are free to vary.
            if (daynight(s) && c >= 212 && c <= 229)
                expectcolor(p, c, markers[c - 212], where(s, p));
            else
                EXPECT_EQ(p.colors[c][3], 0) << where(s, p) << " colour " << c;
        }
    }
}

TEST(palettetable, pairsetsareequalexceptcolour254ofminusone)
{
    for (int day = 0; day < pplsetcount; ++day) {
        if (!daynight(day) || expected[day].night)
            continue;
        const int night = day + 1;
        ASSERT_EQ(expected[night].pair, expected[day].pair);
        ASSERT_EQ(*pplsets[night].count, *pplsets[day].count);
        for (std::int32_t i = 0; i < *pplsets[day].count; ++i) {
            const palette& d = pplsets[day].palettes[i];
            const palette& n = pplsets[night].palettes[i];
            if (d.index != -1) {
                EXPECT_TRUE(samebytes(d, n)) << where(day, d) << " and " << where(night, n);
                continue;
            }
            for (int c = 0; c < 256; ++c) {
                const bool same = std::memcmp(d.colors[c], n.colors[c], 4) == 0;
                // Works both ways: colour 254 must differ and the other 255 must match. Its alpha
                // is 0 in both sets by the marker test, so the difference lies in red, green or
                // blue.
                EXPECT_EQ(same, c != 254) << where(day, d) << " and " << pplsets[night].name << " colour " << c;
            }
        }
    }
}

TEST(palettetable, numberedpalettesaretransparentwheretheirindexsays)
{
    // Gives the colours with alpha 0; the rest must be fully opaque. For 5150 that is colour 0 and
    // colours 230 to 255, leaving 1 to 229 opaque.
    auto transparent = [](std::int32_t index, int c) {
        switch (index) {
        case 1467: return c == 0 || c >= 254;
        case 5150: return c == 0 || c >= 230;
        case 4294: return c <= 9 || (c >= 110 && c <= 126) || c >= 232;
        default: return c == 0 || c == 255;
        }
    };
    eachpalette([&](int s, const palette& p) {
        if (p.index < 0 || p.kind == 2)
            return;
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(p.colors[c][3], transparent(p.index, c) ? 0 : 255) << where(s, p) << " colour " << c;
    });
}

TEST(palettetable, effectpalettessharecolours250to255)
{
    const colour fixed[6] = {{255, 248, 165, 128}, {0, 128, 255, 48}, {255, 255, 0, 48},
                             {0, 165, 255, 128},   {1, 1, 1, 140},    {0, 0, 1, 0}};
    int seen = 0;
    eachpalette([&](int s, const palette& p) {
        if (p.index < 1976 || p.index > 1979)
            return;
        ++seen;
        for (int c = 250; c < 256; ++c)
            expectcolor(p, c, fixed[c - 250], where(s, p));
    });
    // The 16 day/night sets each hold 1976 and 1977, and the badlands and lushe3 pairs, 4 sets,
    // add 1978 and 1979: 40 in all.
    EXPECT_EQ(seen, 16 * 2 + 4 * 2);
}

TEST(palettetable, colour255followsthepaletteindex)
{
    // The hidden colour under alpha 0 matters here: white for -1 and 5150, near-black for the
    // others. For -2 colour 255 is the opaque end of its ramp.
    eachpalette([](int s, const palette& p) {
        if (p.index == -1 || p.index == 5150)
            expectcolor(p, 255, {255, 255, 255, 0}, where(s, p));
        else if (p.index == -2)
            expectcolor(p, 255, {0, 0, 1, 255}, where(s, p));
        else
            expectcolor(p, 255, {0, 0, 1, 0}, where(s, p));
    });
}

// Two palettes of one index are byte-identical exactly when they get the same
// label here: what the palette is shared across.
TEST(palettetable, palettesareidenticalacrosssetsexactlywheretheyareshared)
{
    // For 1136, "Shell" and "lushday" both get "family 1" and must match, while "Shelle3" gets
    // "family 2" and must differ. For -1 the label names the set, so no two sets may share it. An
    // unlisted index such as 1071 is shared within a day/night pair only.
    auto label = [](int s, std::int32_t index) -> std::string {
        const expectedset& e = expected[s];
        switch (index) {
        case -1:
        case 4294: return "set " + std::to_string(s);
        case -2:
        case 509:
        case 1467: return "everyone";
        case 503:
        case 1135:
        case 1136:
        case 5150:
        case 1974:
        case 1975:
        case 1976:
        case 1977:
        case 1978:
        case 1979: return "family " + std::to_string(e.family);
        default: return "pair " + std::to_string(e.pair);
        }
    };
    for (int a = 0; a < pplsetcount; ++a)
        for (int b = a + 1; b < pplsetcount; ++b)
            for (std::int32_t i = 0; i < *pplsets[a].count; ++i) {
                const palette& pa = pplsets[a].palettes[i];
                // Looked up by index, not position, because sets order and fill their lists
                // differently; an index the other set lacks is skipped.
                const palette* pb = held(b, pa.index);
                if (pb == nullptr)
                    continue;
                EXPECT_EQ(samebytes(pa, *pb), label(a, pa.index) == label(b, pa.index))
                    << where(a, pa) << " against " << pplsets[b].name;
            }
}

// Colours run in ramps of gently changing shades, as a painted palette does,
// rather than jumping about; the fixed colours and ramp ends are the jumps.
TEST(palettetable, coloursformsmoothramps)
{
    eachpalette([](int s, const palette& p) {
        if (p.index == -2)
            return;
        int smooth = 0;
        for (int c = 1; c < 253; ++c) {
            int step = 0;
            // The largest change in red, green or blue counts as the step; alpha is left out. A
            // move from (10, 20, 30) to (50, 20, 30) is a step of 40 and still smooth.
            for (int k = 0; k < 3; ++k)
                step = std::max(step, std::abs(p.colors[c + 1][k] - p.colors[c][k]));
            if (step <= 40)
                ++smooth;
        }
        // There are 252 steps, from colour 1 to colour 253, and integer division makes the
        // threshold 201, leaving room for 51 jumps.
        EXPECT_GE(smooth, 252 * 8 / 10) << where(s, p);
    });
}

namespace {

struct lookupcase {
    std::int32_t index;
    const char* name;     // as the caller types it
    int set;              // position of the set that must answer
    std::int32_t answer;  // index of the palette that must come back
    const char* console;
};

// Set names match whatever their case, and messages repeat the name as typed. An index missing
// from the set gives an error line and then that same set's -1, never a palette from another set:
// 527 is in lushdaye3, yet asking lushday for it yields lushday's -1.
const lookupcase lookups[] = {
    {-1, "lushday", 6, -1, "Using index -1..\n"},
    {503, "LUSHDAY", 6, 503, "Using index 503..\n"},
    {506, "LushNight", 7, 506, "Using index 506..\n"},
    {1978, "alienday", 0, -1, "pal::getglobalpal: UNABLE TO FIND index 1978 IN PPLSET alienday\nUsing index -1..\n"},
    {1978, "AlienDay", 0, -1, "pal::getglobalpal: UNABLE TO FIND index 1978 IN PPLSET AlienDay\nUsing index -1..\n"},
    {-2, "morrowen", 16, -1, "pal::getglobalpal: UNABLE TO FIND index -2 IN PPLSET morrowen\nUsing index -1..\n"},
    {1071, "MORROWEN", 16, -1, "pal::getglobalpal: UNABLE TO FIND index 1071 IN PPLSET MORROWEN\nUsing index -1..\n"},
    {527, "lushday", 6, -1, "pal::getglobalpal: UNABLE TO FIND index 527 IN PPLSET lushday\nUsing index -1..\n"},
    {527, "lushdaye3", 17, 527, "Using index 527..\n"},
    {4294, "Shell", 12, 4294, "Using index 4294..\n"},
    {4294, "shelle3", 15, 4294, "Using index 4294..\n"},
    {1979, "BADLANDSNIGHT", 14, 1979, "Using index 1979..\n"},
    {0, "lushnighte3", 18, -1, "pal::getglobalpal: UNABLE TO FIND index 0 IN PPLSET lushnighte3\nUsing index -1..\n"},
};

}  // namespace

TEST(getglobalpal, answersfromthenamedsetorfallsbacktominusone)
{
    for (const lookupcase& l : lookups) {
        const palette* got = nullptr;
        const std::string console = stdoutof([&] { got = pal::getglobalpal(l.index, l.name); });
        const std::string at = std::string(l.name) + " index " + std::to_string(l.index);
        EXPECT_EQ(console, l.console) << at;
        // Compares addresses, not contents, so the answer must be the very palette findpal gives
        // for the expected set.
        EXPECT_EQ(got, held(l.set, l.answer)) << at;
    }
}

TEST(getglobalpal, shellandshelle3givedifferent4294)
{
    const palette* shellpal = nullptr;
    const palette* e3pal = nullptr;
    // The capture here only keeps the lookup messages out of the test's output.
    stdoutof([&] {
        shellpal = pal::getglobalpal(4294, "Shell");
        e3pal = pal::getglobalpal(4294, "Shelle3");
    });
    ASSERT_NE(shellpal, nullptr);
    ASSERT_NE(e3pal, nullptr);
    EXPECT_FALSE(samebytes(*shellpal, *e3pal));
}

TEST(getglobalpal, unknownsetnamegivesnopalette)
{
    // Near misses: a prefix, a longer name, a trailing space and a digit for a letter must each
    // fail, so the whole name has to match.
    for (const char* name : {"lush", "lushdayx", "Shell ", "", "she11", "morrowenn"}) {
        const palette* got = nullptr;
        // The error line must be all that is printed: without a set there is no -1 to fall back
        // on, so no "Using index" line follows and the result is null.
        EXPECT_EQ(stdoutof([&] { got = pal::getglobalpal(-1, name); }),
                  std::string("pal::getglobalpal: UNABLE TO FIND PPLSET ") + name + "\n")
            << "'" << name << "'";
        EXPECT_EQ(got, nullptr) << "'" << name << "'";
    }
}
