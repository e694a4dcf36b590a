// Process-wide settings, fixed by a tool's main before the walk starts, and
// the rule that reads the force-transparent argument.
#pragma once

// Set BMA_TRANSPARENT on every bitmap written.
extern bool forceTransparent;

// The force-transparent argument turns the switch on when its first
// character is y or Y; anything else, an empty argument included, leaves it off.
inline bool isyes(const char* arg) { return arg[0] == 'y' || arg[0] == 'Y'; }
