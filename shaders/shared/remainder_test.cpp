#include "shaders/shared/remainder.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vek {
namespace {

std::uint64_t bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double from_bits(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Counts the pairs where the inline remainder and the library's differ in any
// bit, and reports the first few.
int differences(const std::vector<std::pair<double, double>> &pairs) {
    int wrong = 0;
    for (const auto &[x, y] : pairs)
        if (bits(fmod_inline(x, y)) != bits(std::fmod(x, y)) && ++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << "fmod(" << x << ", " << y << "): " << fmod_inline(x, y) << " against "
                          << std::fmod(x, y);
    return wrong;
}

TEST(FmodInline, SameBitsAsTheLibrary) {
    std::mt19937_64 rng(20261211);
    std::vector<std::pair<double, double>> pairs;

    // Every class of operand, both signs, against every other.
    const double special[] = {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, -DBL_MIN, 0x1.fffffffffffffp-1023,
                              1.0, -1.0, 0.5, 3.0, -7.25, DBL_MAX, -DBL_MAX, INFINITY, -INFINITY, NAN, -NAN};
    for (double x : special)
        for (double y : special) pairs.emplace_back(x, y);

    // Random bit patterns: mostly far-apart exponents, the library's way.
    for (int i = 0; i < 400000; ++i) pairs.emplace_back(from_bits(rng()), from_bits(rng()));

    // Random significands with exponents a few apart, as the patterns see them.
    std::uniform_int_distribution<int> exponent(-60, 60), apart(-2, 70);
    for (int i = 0; i < 400000; ++i) {
        const int ey = exponent(rng);
        const double y = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, ey);
        const double x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, ey + apart(rng));
        pairs.emplace_back(rng() & 1 ? x : -x, rng() & 2 ? y : -y);
    }

    // Pattern coordinates (floats widened) against periods of two cells.
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f), cell(0.001f, 10.0f);
    for (int i = 0; i < 400000; ++i)
        pairs.emplace_back(static_cast<double>(coordinate(rng)), static_cast<double>(cell(rng)) * 2.0);

    // Next to multiples of y, where the remainder is 0 or tiny, and remainders
    // that come out subnormal.
    for (int k = 1; k <= 2000; ++k)
        for (double y : {0.1, 0.25, 0.3, 1.7, 1e-300, 3e-308})
            for (int ulps = -3; ulps <= 3; ++ulps) {
                const double x = k * y;
                pairs.emplace_back(from_bits(bits(x) + ulps), y);
            }

    EXPECT_EQ(differences(pairs), 0);
}

}  // namespace
}  // namespace vek
