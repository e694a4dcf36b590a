#pragma once

// Converts the bitmap file dir\name into a PNG beside it, the extension
// replaced by "png".  context points at the palette set name (const char*).
void convertbitmap(const char* dir, const char* name, const char* setName);
