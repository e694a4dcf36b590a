// Smooth random fields for terrain-like content.
#pragma once

#include <cstdint>
#include <vector>

#include "rng.h"

// A width x height field in [0, 1], row by row: octaves of value noise from
// lattice cells of `largest` pixels halving down to `smallest`, each octave
// weighted `persistence` times the one before.
std::vector<float> fractal(rng& random, std::uint32_t width, std::uint32_t height, int largest, int smallest,
                           double persistence);
