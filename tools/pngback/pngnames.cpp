/*
 * Formats PNG names into a bounded buffer; a missing dot or failed format gives the empty string
 * callers take as no PNG.
 */
#include "pngnames.h"

#include "boundedformat.h"

std::string pngname(const std::string& assetpath, assetkind kind, std::uint32_t number)
{
    char name[pathbuffersize];
    if (kind == assetkind::bitmap) {
        std::size_t dot = assetpath.rfind('.');
        if (dot == std::string::npos)
            return "";
        // Keeps the dot: "Tree.BMP" gives "Tree.".
        std::string stem = assetpath.substr(0, dot + 1);
        if (!boundedformat(name, driverbound, "%spng", stem.c_str()))
            return "";
        return name;
    }
    // Three digits are a minimum: record 1000 gives ".1000.png".
    if (!boundedformat(name, driverbound, "%s.%03u.png", assetpath.c_str(), static_cast<unsigned>(number)))
        return "";
    return name;
}
