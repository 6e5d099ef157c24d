// The 8-bit encodings of a PNG: linear values to sRGB-encoded bytes and
// alpha to linear bytes, both clamped.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek::image {

namespace srgb8_steps {

constexpr int byte_steps = 255;
// The look-up's first level: the value's top bits below 1.0f (0x3f800000 >> shift).
constexpr int first_level_shift = 15;
constexpr std::uint32_t one_bits = 0x3f800000u;
constexpr int first_level_size = (one_bits >> first_level_shift) + 1;

struct Steps {
    // step[k]: the least positive float whose byte is k or more (k = 1 ... 255).
    float step[byte_steps + 1];
    // first[i]: the byte of the least float whose top bits are i.
    unsigned char first[first_level_size];
    Steps();  // from srgb8_by_formula
};

// Found once, when the program starts.
extern const Steps steps;

}  // namespace srgb8_steps

// sRGB transfer of a linear value clamped to [0, 1], then to 8 bits. NaN gives 0.
// Looked up among the 255 values where the byte steps up, found once from
// srgb8_by_formula, so that the render threads can encode every pixel they
// shade for the price of a few comparisons instead of a power; inline, as it
// runs for every channel of every pixel a PNG keeps.
inline unsigned char encode_srgb8(float linear) {
    using namespace srgb8_steps;
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    std::uint32_t bits;
    std::memcpy(&bits, &linear, sizeof bits);
    int k = steps.first[bits >> first_level_shift];
    while (k < byte_steps && linear >= steps.step[k + 1]) ++k;
    return static_cast<unsigned char>(k);
}

inline unsigned char encode_linear8(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<unsigned char>(std::lround(static_cast<double>(value) * 255.0));
}

// The transfer worked out in double with the power; the definition the
// look-up reproduces bit for bit.
unsigned char srgb8_by_formula(float linear);

}  // namespace vek::image
