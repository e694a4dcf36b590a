// What to tell a user whose PNG has colours outside its bitmap's palette:
// the settings under which every pixel is in the palette (another set,
// the force-transparent switch, the palette folder), the signs of a
// picture an editor re-quantised, or, where a few pixels miss, the
// options that map them.  Worked out only once a PNG was refused.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "colourmap.h"
#include "inputbytes.h"
#include "palette.h"
#include "pngread.h"

// A PNG refused for colours outside its bitmap's palette.
struct outsidecase {
    const bitmap* image = nullptr;
    bool font = false;                           // fonts take Shell's palettes whatever the set
    const char* setName = "Shell";               // the set the mapping used
    bool force = false;                          // the force-transparent switch it used
    bool flattenedok = false;                    // --accept-flattened given
    const pngio::rgbaimage* header = nullptr;    // the picture's header fields (colour type, PLTE entries)
    const plat::bytebuffer* pngbytes = nullptr;  // the PNG file's bytes, decoded again here
    std::uint64_t outside = 0;                   // pixels outside under the settings used
    // Refused for pixels no index can show: only the settings are named,
    // never --nearest or --dither.
    bool crossing = false;
};

// The settings a run can be given, one bit each: set s (pplsets[s]) with
// the force-transparent switch on or off, and the palette folder's colours
// or the built-in ones, at s * 4 + force * 2 + folder.
using settingmask = std::bitset<std::size_t{pplsetcount} * 4>;

// The shares the hint is decided by: a picture of which at least
// 1/requantisedshare of the pixels is outside, with a sign of
// re-quantisation (a full 256-entry colour table the bitmap never had, or
// colours outside that all lie on one evenly spaced colour cube of at
// least signcolours colours), or of which at least 1/recolouredshare is
// outside with no sign, is said to have been re-coloured by its editor.
// Fewer pixels outside are taken as painted, and --nearest or --dither
// named.
constexpr std::uint64_t requantisedshare = 20;
constexpr std::uint64_t recolouredshare = 4;
constexpr std::size_t signcolours = 8;

// The end of the refusal's line, after the first pixel's colour: "; all
// 16000 pixels are in the palette of --set lushday", "; every pixel left
// as it was maps exactly under --force-transparent ...", "; the picture
// seems re-quantised ...", or " (--nearest or --dither maps such colours)";
// for a crossing refusal only the first two, else nothing.  mapsunder,
// when given, receives the settings under which every pixel of the
// picture maps (a font's under every set).  Never throws; memory short
// gives the last, and no setting.
std::string outsidehint(const outsidecase& refused, settingmask* mapsunder = nullptr) noexcept;

// How the setting of everyfile that differs least from the one used (the
// set setName, the switch force, the palette folder) is given: "--set
// lushday --force-transparent"; empty when everyfile holds none but the
// one used.  Never throws.
std::string runsetting(const settingmask& everyfile, const char* setName, bool force);
