// The random numbers of the path tracer: a padded, Owen-scrambled 2D Sobol
// sequence. The sample dimensions go in pairs; every pair takes the first two
// Sobol dimensions (van der Corput and its companion, a (0, 2)-sequence in base
// 2), with its sample index shuffled and both coordinates Owen-scrambled by a
// hash seeded by pixel x, pixel y and the pair's number. So the first 2^k
// samples of a pair in a pixel are stratified in every elementary interval, the
// pairs are independent of each other, and the pixels of each other.
//
// A number depends only on the pixel, the sample index and the dimension:
// never on the thread, the tile or the region that asks, nor on what was asked
// before. Every function here is pure.
#pragma once

#include <cstdint>

#include "light/vec3.h"

namespace vek::light {

// The two numbers in [0, 1) of dimension pair `pair` (dimensions 2 pair and
// 2 pair + 1) of sample `index` of pixel (x, y).
Vec2 sequence_2d(std::uint32_t x, std::uint32_t y, std::uint32_t index, std::uint32_t pair);

// Dimension `dimension` alone: one coordinate of its pair.
float sequence_1d(std::uint32_t x, std::uint32_t y, std::uint32_t index, std::uint32_t dimension);

// The pieces, for their tests: the unscrambled 2D Sobol point of an index as
// 32-bit fractions, and the Owen scramble of a 32-bit fraction (each bit
// flipped by a hash of the bits above it and the seed; a bijection that keeps
// every aligned interval of length 2^-k an aligned interval of that length).
struct SobolBits {
    std::uint32_t x, y;
};
SobolBits sobol_2d(std::uint32_t index);
std::uint32_t owen_scramble(std::uint32_t bits, std::uint32_t seed);

}  // namespace vek::light
