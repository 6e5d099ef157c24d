// The 8-bit sRGB encoding by its step points: the formula is monotonic in the
// linear value, so a byte is the number of step points at or below the value.
#include "image/srgb8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek::image {

namespace {

float float_of(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

srgb8_steps::Steps::Steps() {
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

const srgb8_steps::Steps srgb8_steps::steps;

unsigned char srgb8_by_formula(float linear) {
    if (!(linear > 0.0f)) return 0;  // also NaN
    if (linear >= 1.0f) return 255;
    const double c = linear;
    const double e = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<unsigned char>(std::lround(std::clamp(e, 0.0, 1.0) * 255.0));
}

}  // namespace vek::image
