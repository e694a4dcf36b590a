// In-memory bitmaps for the export tests, built without the readers.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"

using rowlist = std::vector<std::vector<std::uint8_t>>;

// A bitmap of the given rows; each row is padded to the stride with pad.
bitmap memimage(std::uint32_t width, const rowlist& rows, std::uint32_t flags = 0, std::int32_t index = -1,
                std::uint8_t pad = 0);
