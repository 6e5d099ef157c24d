// Piecewise-constant distributions: drawn in proportion to their weights,
// densities that match what is drawn, no zero-weight bin ever drawn.
#include "light/distribution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vek::light {
namespace {

// Draws on an even grid of u land in each bin in proportion to its weight.
TEST(Distribution1D, DrawsBinsInProportionAndMatchesItsPdf) {
    const std::vector<float> w = {0, 1, 3, 0, 4, 0};
    const Distribution1D d(w);
    EXPECT_DOUBLE_EQ(d.integral(), 8.0 / 6.0);
    const int draws = 8000;
    std::vector<int> count(w.size(), 0);
    double previous = -1;
    for (int k = 0; k < draws; ++k) {
        const auto s = d.sample((k + 0.5) / draws);
        ASSERT_GE(s.x, previous) << "the draw grows with u";
        previous = s.x;
        ASSERT_GE(s.x, double(s.bin) / w.size());
        ASSERT_LT(s.x, double(s.bin + 1) / w.size());
        ASSERT_DOUBLE_EQ(s.pdf, d.pdf(s.x));
        ++count[s.bin];
    }
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(count[i], int(draws * w[i] / 8)) << "bin " << i;
    // The density's mean over [0, 1) is 1.
    double total = 0;
    for (std::size_t i = 0; i < w.size(); ++i) total += d.pdf((i + 0.5) / w.size()) / w.size();
    EXPECT_DOUBLE_EQ(total, 1.0);
    EXPECT_EQ(d.pdf(-0.1), 0);
    EXPECT_EQ(d.pdf(1.0), 0);
    // The ends of u stay inside [0, 1) and in bins with weight.
    EXPECT_EQ(d.sample(0).bin, 1u);
    EXPECT_EQ(d.sample(1).bin, 4u);
    EXPECT_LT(d.sample(1).x, 1.0);
}

TEST(Distribution1D, AllZeroIsUniformAndSaysSo) {
    const Distribution1D d({0, 0, 0, 0});
    EXPECT_EQ(d.integral(), 0);
    EXPECT_DOUBLE_EQ(d.sample(0.6).x, 0.6);
}

TEST(Distribution1D, RefusesWeightsItCannotDrawFrom) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const std::vector<float> &w : {std::vector<float>{}, {1, -1}, {nan}, {1, inf}})
        EXPECT_THROW(Distribution1D{w}, std::invalid_argument);
}

TEST(Distribution2D, DrawsCellsInProportionAndMatchesItsPdf) {
    // Three columns, two rows; a row of zeros is never drawn.
    const std::vector<float> w = {1, 0, 2, 0, 0, 0, 4, 4, 1};
    const Distribution2D d(w, 3, 3);
    const double mean = 12.0 / 9.0;
    const int side = 120;
    std::vector<int> count(w.size(), 0);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const auto s = d.sample((i + 0.5) / side, (j + 0.5) / side);
            const int cell = int(s.v * 3) * 3 + int(s.u * 3);
            ASSERT_DOUBLE_EQ(s.pdf, w[cell] / mean);
            ASSERT_DOUBLE_EQ(s.pdf, d.pdf(s.u, s.v));
            ++count[cell];
        }
    for (std::size_t c = 0; c < w.size(); ++c)
        EXPECT_NEAR(count[c], side * side * w[c] / 12, side * 0.5) << "cell " << c;
    EXPECT_THROW(Distribution2D(w, 2, 3), std::invalid_argument);
}

}  // namespace
}  // namespace vek::light
