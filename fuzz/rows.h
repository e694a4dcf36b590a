// What the PNG export relies on in every record that a reader accepts.
#pragma once

#include "bitmap.h"

// Reads every byte that the export will read from the record's rows, so a
// buffer shorter than its rows shows as a sanitizer finding here rather than
// only once a PNG is written.  Checks the derived fields on the way.
void checkrows(const bitmap& record);
