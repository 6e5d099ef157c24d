// The 8-bit sRGB encoding by its step points: the formula is monotonic in the
// linear value, so a byte is the number of step points at or below the value.
#include "tools/swatch/srgb8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek::swatch {

namespace {

constexpr int byte_steps = 255;
// The look-up's first level: the value's top bits below 1.0f (0x3f800000 >> shift).
constexpr int first_level_shift = 15;
constexpr std::uint32_t one_bits = 0x3f800000u;
constexpr int first_level_size = (one_bits >> first_level_shift) + 1;

std::uint32_t bits_of(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float float_of(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

struct Steps {
    // step[k]: the least positive float whose byte is k or more (k = 1 ... 255).
    float step[byte_steps + 1];
    // first[i]: the byte of the least float whose top bits are i.
    unsigned char first[first_level_size];

    Steps() {
        step[0] = 0.0f;
        for (int k = 1; k <= byte_steps; ++k) {
            // Positive floats are ordered as their bit patterns: bisect on those.
            std::uint32_t lo = 0, hi = one_bits;  // byte(lo) < k <= byte(hi)
            while (hi - lo > 1) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (srgb8_by_formula(float_of(mid)) >= k) hi = mid;
                else lo = mid;
            }
            step[k] = float_of(hi);
        }
        for (int i = 0; i < first_level_size; ++i) {
            const float least = float_of(static_cast<std::uint32_t>(i) << first_level_shift);
            first[i] = static_cast<unsigned char>(std::upper_bound(step + 1, step + byte_steps + 1, least) - (step + 1));
        }
    }
};

const Steps &steps() {
    static const Steps s;
    return s;
}

}  // namespace

unsigned char srgb8_by_formula(float linear) {
    if (!(linear > 0.0f)) return 0;  // also NaN
    if (linear >= 1.0f) return 255;
    const double c = linear;
    const double e = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<unsigned char>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
}

unsigned char encode_srgb8(float linear) {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    const Steps &s = steps();
    int k = s.first[bits_of(linear) >> first_level_shift];
    while (k < byte_steps && linear >= s.step[k + 1]) ++k;
    return static_cast<unsigned char>(k);
}

unsigned char encode_linear8(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<unsigned char>(std::lround(static_cast<double>(value) * 255.0));
}

}  // namespace vek::swatch
