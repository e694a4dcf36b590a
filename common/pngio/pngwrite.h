// Writing a PNG into memory through libpng's write side: 8-bit samples of
// any colour type, with the palette and transparency table an indexed
// picture needs.  This layer opens no file.
#pragma once

#include <cstdint>
#include <string>

namespace pngio {

enum class colourkind { grey, rgb, indexed, greyalpha, rgba };

// One picture to write.  pixels holds height rows of width pixels, each of
// as many bytes as the kind has samples (1 for grey and indexed, 2, 3 or 4),
// top row first.  An indexed picture needs its palette: plte holds
// plteentries colours of red, green and blue bytes, and trns, when not
// null, trnsentries alpha bytes for the first entries.
struct writeimage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    colourkind kind = colourkind::rgb;
    const std::uint8_t* pixels = nullptr;
    const std::uint8_t* plte = nullptr;
    int plteentries = 0;
    const std::uint8_t* trns = nullptr;
    int trnsentries = 0;
};

// The PNG file of image, appended to out.  False when the library refuses
// the picture or memory runs short; out is then as it was.  Never throws;
// prints nothing.
bool encode(const writeimage& image, std::string& out) noexcept;

}  // namespace pngio
