/*
 * Gives the switch declared in the header its single storage.
 */
#include "settings.h"

// Starts off, so bitmaps keep their own flags by default.
bool forceTransparent = false;
