#pragma once

// Converts the bitmap array file dir\name into one PNG per bitmap, named
// "<input path>.NNN.png".  context points at the palette set name (const char*).
void convertarray(const char* dir, const char* name, const char* setName);
