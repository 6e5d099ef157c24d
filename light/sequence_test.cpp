// The sequence's promises: the first 2^k samples of a pair (and any aligned
// block of 2^k, a later pass of a progressive film) put exactly one point in
// every elementary interval; pixels and dimension pairs are independent of each
// other; the numbers depend on pixel, index and dimension alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "light/sequence.h"
#include "light/test_support.h"

namespace vek::light {
namespace {

// Whether the points of samples [first, first + 2^k) of a pair fill every
// elementary interval of area 2^-k (2^a by 2^(k - a) cells) exactly once.
bool stratified(std::uint32_t x, std::uint32_t y, std::uint32_t pair, std::uint32_t first, int k) {
    const std::uint32_t n = 1u << k;
    for (int a = 0; a <= k; ++a) {
        std::vector<int> cells(n, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            const Vec2 p = sequence_2d(x, y, first + i, pair);
            const auto cx = static_cast<std::uint32_t>(p.x * float(1u << a));
            const auto cy = static_cast<std::uint32_t>(p.y * float(1u << (k - a)));
            if (++cells[(cy << a) | cx] > 1) return false;
        }
    }
    return true;
}

TEST(Sequence, EveryElementaryIntervalHoldsOnePoint) {
    struct Case {
        std::uint32_t x, y, pair, first;
        int k;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1},   {0, 0, 0, 0, 4},     {3, 7, 0, 0, 8},         {3, 7, 1, 0, 8},
        {640, 480, 5, 0, 10}, {12, 34, 2, 1024, 10}, {12, 34, 2, 3u << 12, 12}, {1, 0, 9, 0, 14},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(stratified(c.x, c.y, c.pair, c.first, c.k))
            << "pixel " << c.x << "," << c.y << " pair " << c.pair << " from " << c.first << ", 2^" << c.k;
}

// The unscrambled points are the textbook ones, and the scramble is a
// bijection of 32-bit fractions that keeps aligned intervals whole.
TEST(Sequence, SobolPointsAndScrambleAreSound) {
    // Index 1..4 of the first two dimensions: (1/2, 1/2), (1/4, 3/4), (3/4, 1/4), (1/8, 5/8).
    const SobolBits expect[] = {{0, 0}, {0x80000000u, 0x80000000u}, {0x40000000u, 0xc0000000u},
                                {0xc0000000u, 0x40000000u}, {0x20000000u, 0xa0000000u}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sobol_2d(i).x, expect[i].x) << i;
        EXPECT_EQ(sobol_2d(i).y, expect[i].y) << i;
    }
    // 2^16 fractions whose low 16 bits are zero scramble onto 2^16 distinct
    // intervals of length 2^-16.
    std::vector<bool> seen(1u << 16, false);
    for (std::uint32_t i = 0; i < (1u << 16); ++i) {
        const std::uint32_t top = owen_scramble(i << 16, 0xdecafbadu) >> 16;
        ASSERT_FALSE(seen[top]) << i;
        seen[top] = true;
    }
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= a.size(), mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// Over n samples the correlation of independent uniform streams has a
// standard deviation of 1 / sqrt(n); the bound is five of them.
constexpr int samples = 1024;
const double correlation_bound = 5 / std::sqrt(double(samples));

TEST(Sequence, DimensionPairsAreIndependent) {
    for (std::uint32_t pixel = 0; pixel < 4; ++pixel) {
        for (std::uint32_t dim = 0; dim < 6; ++dim) {
            std::vector<double> a, b;
            for (std::uint32_t i = 0; i < samples; ++i) {
                a.push_back(sequence_1d(pixel, 2 * pixel, i, dim));
                b.push_back(sequence_1d(pixel, 2 * pixel, i, dim + 2));
            }
            EXPECT_LT(std::fabs(correlation(a, b)), correlation_bound) << "pixel " << pixel << " dim " << dim;
        }
    }
    // Two pairs taken together fill the square evenly.
    std::vector<double> counts(64, 0), expected(64, samples / 64.0);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const Vec2 p = sequence_2d(5, 9, i, 0), q = sequence_2d(5, 9, i, 1);
        counts[int(p.x * 8) * 8 + int(q.x * 8)] += 1;
    }
    int dof = 0;
    const double chi2 = testing::chi_square(counts, expected, dof);
    EXPECT_LT(chi2, testing::chi_square_bound(dof));
}

TEST(Sequence, PixelsAreIndependent) {
    // Neighbours' streams are uncorrelated, in both directions.
    const std::uint32_t neighbours[][4] = {{0, 0, 1, 0}, {0, 0, 0, 1}, {100, 50, 101, 50}, {100, 50, 100, 51}};
    for (const auto &n : neighbours) {
        for (std::uint32_t dim = 0; dim < 4; ++dim) {
            std::vector<double> a, b;
            for (std::uint32_t i = 0; i < samples; ++i) {
                a.push_back(sequence_1d(n[0], n[1], i, dim));
                b.push_back(sequence_1d(n[2], n[3], i, dim));
            }
            EXPECT_LT(std::fabs(correlation(a, b)), correlation_bound) << n[0] << "," << n[1] << " dim " << dim;
        }
    }
    // The first sample of each pixel of a 32 x 32 block spreads evenly over
    // the square (a sequence that ignored a pixel coordinate would repeat).
    std::vector<double> counts(64, 0), expected(64, samples / 64.0);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const Vec2 p = sequence_2d(x, y, 0, 0);
            counts[int(p.x * 8) * 8 + int(p.y * 8)] += 1;
        }
    int dof = 0;
    const double chi2 = testing::chi_square(counts, expected, dof);
    EXPECT_LT(chi2, testing::chi_square_bound(dof));
}

// The numbers are the same whatever was asked before and in whatever order,
// and they are part of every rendered picture's bits: a change to the
// sequence changes every render, so a few of them are pinned.
TEST(Sequence, NumbersDependOnPixelIndexAndDimensionAlone) {
    std::vector<float> forward;
    for (std::uint32_t i = 0; i < 64; ++i)
        for (std::uint32_t d = 0; d < 8; ++d) forward.push_back(sequence_1d(7, 3, i, d));
    for (int i = 63; i >= 0; --i)
        for (int d = 7; d >= 0; --d) {
            sequence_1d(i, d, 1000 - i, d);  // unrelated requests in between
            ASSERT_EQ(sequence_1d(7, 3, i, d), forward[i * 8 + d]) << i << " " << d;
        }
    struct Pinned {
        std::uint32_t x, y, index, dim;
        float value;
    };
    const Pinned pinned[] = {
        {0, 0, 0, 0, 0x1.5b8be8p-2f},
        {0, 0, 0, 1, 0x1.e432f2p-1f},
        {17, 4, 123, 5, 0x1.ba296p-2f},
        {1919, 1079, 65535, 40, 0x1.d5716p-3f},
    };
    for (const Pinned &p : pinned) EXPECT_EQ(sequence_1d(p.x, p.y, p.index, p.dim), p.value);
}

}  // namespace
}  // namespace vek::light
