// Process-wide settings, fixed by a tool's main before the walk starts.
#pragma once

// Set BMA_TRANSPARENT on every bitmap written.
extern bool forceTransparent;
