// Reading back what the writer wrote, with libpng's own reading side and
// with a plain walk over the raw chunks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct decodedpng {
    bool ok = false;
    std::string error;  // libpng's message when !ok
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitdepth = 0;
    int colortype = 0;
    int interlace = 0;
    std::vector<std::uint8_t> plte;  // 3 bytes per entry, as stored
    bool hastrns = false;
    std::vector<std::uint8_t> trns;
    std::vector<std::pair<std::string, std::string>> texts;  // keyword, text
    std::vector<std::uint8_t> pixels;  // width * height palette positions (RGB: 3 bytes each), top row first
};

// Decodes the PNG file at path (a plain '/' path).
decodedpng decodepng(const std::string& path);

struct pngchunk {
    std::string type;
    std::string data;
    bool crcok = false;
};

// The file's chunks in order; empty when the signature is missing.
std::vector<pngchunk> pngchunks(const std::string& path);

// Runs pngcheck on the file; true when it reports no error.
bool pngcheckok(const std::string& path);
