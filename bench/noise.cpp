/*
 * Sums octaves of lattice noise into one buffer, then stretches the total to [0, 1]. The fractal
 * function owns the buffer and picks each octave's cell and weight; addoctave draws a new lattice
 * for it. Octaves share one generator, so their order and sizes shape the result.
 */
#include "noise.h"

#include <algorithm>
#include <cstddef>

namespace {

// Adds weight times one octave of value noise (random lattice, smoothstep
// interpolation) to field.
void addoctave(rng& random, std::vector<float>& field, std::uint32_t width, std::uint32_t height, int cell,
               float weight)
{
    // The last pixel also reads the node after its cell: width 9 with cell 4 puts pixel 8 at node
    // 2, reading node 3, hence 4 columns.
    std::uint32_t cols = width / cell + 2, rows = height / cell + 2;
    std::vector<float> lattice(static_cast<std::size_t>(cols) * rows);
    for (float& v : lattice)
        v = static_cast<float>(random.unit());
    std::vector<float> xs(width);
    std::vector<std::uint32_t> xi(width);
    for (std::uint32_t x = 0; x < width; ++x) {
        float t = static_cast<float>(x % cell) / cell;
        xs[x] = t * t * (3 - 2 * t);
        xi[x] = x / cell;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        float t = static_cast<float>(y % cell) / cell;
        float ty = t * t * (3 - 2 * t);
        const float* top = &lattice[static_cast<std::size_t>(y / cell) * cols];
        const float* bottom = top + cols;
        float* out = &field[static_cast<std::size_t>(y) * width];
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t i = xi[x];
            float a = top[i] + (top[i + 1] - top[i]) * xs[x];
            float b = bottom[i] + (bottom[i + 1] - bottom[i]) * xs[x];
            out[x] += weight * (a + (b - a) * ty);
        }
    }
}

}  // namespace

std::vector<float> fractal(rng& random, std::uint32_t width, std::uint32_t height, int largest, int smallest,
                           double persistence)
{
    std::vector<float> field(static_cast<std::size_t>(width) * height, 0.0f);
    if (field.empty())
        return field;
    float weight = 1.0f;
    // Integer halving takes 1 to 0, so the second test stops a zero cell from reaching the
    // divisions when smallest is below 1.
    for (int cell = largest; cell >= smallest && cell >= 1; cell /= 2) {
        addoctave(random, field, width, height, cell, weight);
        weight *= static_cast<float>(persistence);
    }
    auto [lo, hi] = std::minmax_element(field.begin(), field.end());
    // The minimum makes a constant field all zeros instead of dividing by zero.
    float low = *lo, span = std::max(*hi - low, 1e-6f);
    for (float& v : field)
        v = (v - low) / span;
    return field;
}
