/*
 * Draws a bitmap's marked pixels as an RGBA picture and saves it as a PNG. The picture is drawn
 * and encoded in memory first, so a failure there touches no folder. Then the relative folder of
 * place.changes is entered, compared with the folder of the edited PNGs, and written to through an
 * outputfile. That order matters: the folder's text, the comparison and the descriptor are used
 * for the folder just entered.
 */
#include "changepicture.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "colourmap.h"
#include "console.h"
#include "dirscope.h"
#include "outputfile.h"
#include "pngwrite.h"
#include "systemerror.h"

std::vector<std::uint8_t> drawchanges(const bitmap& image, const std::uint8_t* pixels, const changedbitmap& changed)
{
    // Widened before multiplying, so the product is not cut to 32 bits where size_t is larger.
    std::vector<std::uint8_t> rgba(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Marks have no row padding but pixels do, hence two offsets: with width 5 and stride
            // 8, pixel (2, 1) has its mark at 7 and its index at 10.
            const std::size_t at = std::size_t{y} * image.width + x;
            const std::uint8_t* colour = changed.colours[pixels[std::size_t{y} * image.stride + x]];
            std::uint8_t* out = &rgba[at * 4];
            switch (changed.marks[at]) {
            case back::changed:
                if (colour[3] == 0) {
                    // Erased: a checkerboard, as editors show transparency.
                    const std::uint8_t* square = erasedcolours[(x + y) % 2];
                    for (int k = 0; k < 4; ++k)
                        out[k] = square[k];
                    break;
                }
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
                // A translucent new index is drawn opaque too, so that a change to a faint colour
                // still stands out.
                out[3] = 255;
                break;
            case back::approximated:
                for (int k = 0; k < 4; ++k)
                    out[k] = approximatedcolour[k];
                break;
            default:
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
                // Integer division rounds down: alpha 255 becomes 85, 128 becomes 42, and 0 stays
                // 0, so kept transparent pixels remain invisible.
                out[3] = static_cast<std::uint8_t>(colour[3] / 3);
                break;
            }
        }
    return rgba;
}

bool writechanges(const bitmap& image, const std::uint8_t* pixels, const changedbitmap& changed,
                  const std::string& pngfolder, const std::string& name, const assetplace& place,
                  const plat::fileidentity& source, std::string& problem) noexcept
{
    try {
        const std::vector<std::uint8_t> rgba = drawchanges(image, pixels, changed);
        pngio::writeimage picture;
        picture.width = image.width;
        picture.height = image.height;
        picture.kind = pngio::colourkind::rgba;
        picture.pixels = rgba.data();
        std::string bytes;
        // An encoding failure leaves problem empty, which callers take as memory having run out.
        if (!pngio::encode(picture, bytes)) {
            problem.clear();
            return false;
        }
        if (!place.changes->enter(place.relative)) {
            problem = "its picture of what changes cannot be written: the folder " +
                      shownpath(place.changes->text()) +
                      (place.changes->metrefused() ? " is a folder of the PATHs"
                                                   : " cannot be made (a link or a file stands in its way)");
            return false;
        }
        const std::string path = place.changes->text() + "\\" + name;
        // The folders alone are compared, so the picture is refused even if no PNG of that name
        // exists there yet. This comes before open, so no output is begun.
        if (place.changes->isfolder(pngfolder)) {
            problem = "its picture of what changes would replace its edited PNG " + shownpath(path) +
                      ": --changes needs a folder apart from the PNGs";
            return false;
        }
        // The picture is found through the folder just entered, not by its text.
        plat::dirscope scope(place.changes->descriptor(), place.changes->removalmemory(),
                             place.changes->text().c_str());
        auto output = std::make_unique<outputfile>();
        output->madefrom(source);
        if (!output->open(path.c_str())) {
            // Saved first, because building the message could change the last error.
            const std::string why = plat::lasterror();
            problem = "its picture of what changes cannot be written to " + shownpath(path) + ": " + why;
            return false;
        }
        // The short circuit keeps an incomplete picture from being committed.
        if (std::fwrite(bytes.data(), 1, bytes.size(), output->file()) != bytes.size() || !output->commit()) {
            problem = "its picture of what changes could not be written whole to " + shownpath(path) +
                      " (a full disk, or its name taken meanwhile)";
            return false;
        }
        return true;
    } catch (const std::exception&) {
        // Building a message can itself throw for lack of memory; clearing the string needs none.
        problem.clear();
        return false;
    }
}
