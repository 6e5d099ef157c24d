// The padded, Owen-scrambled 2D Sobol sequence (see sequence.h).
#include "light/sequence.h"

#include <array>

namespace vek::light {
namespace {

constexpr int bits = 32;

// Direction numbers of the second Sobol dimension (primitive polynomial x + 1,
// initial numbers all 1): its generator matrix is Pascal's triangle modulo 2,
// each column the one before shifted right and added to itself.
constexpr std::array<std::uint32_t, bits> second_dimension_directions() {
    std::array<std::uint32_t, bits> v{};
    v[0] = 0x80000000u;
    for (int j = 1; j < bits; ++j) v[j] = v[j - 1] ^ (v[j - 1] >> 1);
    return v;
}

// The same, a byte of the index at a time: entry [k][b] is the sum (xor) of
// the directions of the set bits of b placed at byte k of the index.
using ByteTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr ByteTables second_dimension_byte_tables() {
    const std::array<std::uint32_t, bits> v = second_dimension_directions();
    ByteTables t{};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 256; ++b)
            for (int j = 0; j < 8; ++j)
                if (b >> j & 1) t[k][b] ^= v[8 * k + j];
    return t;
}
constexpr ByteTables second_dimension = second_dimension_byte_tables();

std::uint32_t reverse_bits(std::uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
    v = ((v >> 8) & 0x00ff00ffu) | ((v & 0x00ff00ffu) << 8);
    return (v >> 16) | (v << 16);
}

// A 32-bit integer hash with full avalanche (xor-shift-multiply rounds).
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x21f0aaadu;
    h ^= h >> 15;
    h *= 0x735a2d97u;
    h ^= h >> 15;
    return h;
}

std::uint32_t hash_combine(std::uint32_t seed, std::uint32_t v) { return mix(seed ^ (v + 0x9e3779b9u + (seed << 6))); }

// Seeds of one pair in one pixel: one for the index shuffle and one for each
// coordinate, all from the same hash of (x, y, pair).
struct PairSeeds {
    std::uint32_t shuffle, x, y;
};

PairSeeds pair_seeds(std::uint32_t px, std::uint32_t py, std::uint32_t pair) {
    const std::uint32_t h = hash_combine(hash_combine(hash_combine(0x5eed0001u, px), py), pair);
    return {mix(h ^ 0x1u), mix(h ^ 0x2u), mix(h ^ 0x3u)};
}

// A 32-bit fraction as a float in [0, 1): its top 24 bits (all that a float
// holds) times 2^-24, so that it never rounds up to 1.
constexpr float fraction_scale = 1.0f / 16777216.0f;
float to_unit(std::uint32_t v) { return static_cast<float>(v >> 8) * fraction_scale; }

}  // namespace

SobolBits sobol_2d(std::uint32_t index) {
    const std::uint32_t y = second_dimension[0][index & 0xffu] ^ second_dimension[1][index >> 8 & 0xffu] ^
                            second_dimension[2][index >> 16 & 0xffu] ^ second_dimension[3][index >> 24];
    // The first dimension's directions are the single bits 2^(31 - j): the
    // index's bits reversed.
    return {reverse_bits(index), y};
}

// Owen scrambling by hashing: in the bit-reversed word the most significant
// bit of the fraction is the least significant, and additions and
// multiplications carry only upwards, so each bit is flipped by a function of
// the seed and the more significant bits of the fraction alone.
std::uint32_t owen_scramble(std::uint32_t bits_in, std::uint32_t seed) {
    std::uint32_t v = reverse_bits(bits_in);
    v ^= v * 0x3d20adeau;
    v += seed;
    v *= (seed >> 16) | 1u;
    v ^= v * 0x05526c56u;
    v ^= v * 0x53a22864u;
    return reverse_bits(v);
}

Vec2 sequence_2d(std::uint32_t x, std::uint32_t y, std::uint32_t index, std::uint32_t pair) {
    const PairSeeds seeds = pair_seeds(x, y, pair);
    // The index shuffled by the same scramble, its most significant bit taken
    // first: bit j is flipped by the bits above it, so the 2^k indices of an
    // aligned block map onto the indices of an aligned block of 2^k, in
    // another order. Such a block of 2D Sobol points is a (0, k, 2)-net (the
    // high bits of the index only shift every point by the same digits), so
    // the first 2^k samples of every pair stay stratified. Without the
    // shuffle every pair would walk the same points in the same order.
    const std::uint32_t shuffled = owen_scramble(index, seeds.shuffle);
    const SobolBits p = sobol_2d(shuffled);
    return {to_unit(owen_scramble(p.x, seeds.x)), to_unit(owen_scramble(p.y, seeds.y))};
}

float sequence_1d(std::uint32_t x, std::uint32_t y, std::uint32_t index, std::uint32_t dimension) {
    const Vec2 p = sequence_2d(x, y, index, dimension / 2);
    return dimension % 2 == 0 ? p.x : p.y;
}

}  // namespace vek::light
