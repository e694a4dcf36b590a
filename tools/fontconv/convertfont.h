#pragma once

// Converts the font file dir\name into one PNG per bitmap, named
// "<input path>.NNN.png", with the palette set "Shell".
void convertfont(const char* dir, const char* name);
