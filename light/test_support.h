// What the light library's tests share: a seeded generator of independent
// uniform numbers (splitmix64: its stream is fixed by the seed on every
// platform), a mean with its standard error, and a chi-square comparison of a
// histogram with the counts a density predicts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "light/vec3.h"

namespace vek::light::testing {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // In [0, 1), 24 random bits (never rounds to 1 in float).
    float uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    Vec2 uniform2() {
        const float a = uniform();
        return {a, uniform()};
    }

private:
    std::uint64_t state_;
};

// Running mean and standard error of the mean of one estimator.
class Mean {
public:
    void add(double v) {
        ++n_;
        sum_ += v;
        sum_sq_ += v * v;
    }
    double mean() const { return sum_ / n_; }
    double standard_error() const {
        const double m = mean();
        const double var = std::fmax(0.0, sum_sq_ / n_ - m * m);
        return std::sqrt(var / (n_ > 1 ? n_ - 1 : 1));
    }
    long count() const { return n_; }

private:
    long n_ = 0;
    double sum_ = 0, sum_sq_ = 0;
};

// Pearson's statistic of observed counts against expected ones. Bins expected
// to hold fewer than `min_expected` are pooled into one, as the statistic's
// distribution asks; `dof` receives the degrees of freedom left.
inline double chi_square(const std::vector<double> &observed, const std::vector<double> &expected, int &dof,
                         double min_expected = 5) {
    double stat = 0, pooled_obs = 0, pooled_exp = 0;
    int bins = 0;
    for (size_t i = 0; i < observed.size(); ++i) {
        if (expected[i] < min_expected) {
            pooled_obs += observed[i];
            pooled_exp += expected[i];
            continue;
        }
        const double d = observed[i] - expected[i];
        stat += d * d / expected[i];
        ++bins;
    }
    if (pooled_exp > 0) {
        const double d = pooled_obs - pooled_exp;
        stat += d * d / std::fmax(pooled_exp, min_expected);
        ++bins;
    }
    dof = bins - 1;
    return stat;
}

// A loose upper bound for a chi-square statistic with `dof` degrees of
// freedom: its mean plus six of its standard deviations. With a fixed seed the
// test is deterministic; a wrong density misses it by orders of magnitude.
inline double chi_square_bound(int dof) { return dof + 6 * std::sqrt(2.0 * dof); }

// How far the albedo tables' interpolation may stray from the true albedo
// for a direction of cosine mu (vek_light_tables reports the figures; these
// add a margin): the surface's energy balance holds to within this.
inline double albedo_table_tolerance(double mu) { return mu >= 0.3 ? 1.5e-3 : mu >= 0.03 ? 7e-3 : 4e-2; }

// A sampler of directions against the density it claims. The sphere is cut
// into bins even in cos(theta) and phi; each bin's expected count is n times
// the density integrated over it (a midpoint rule on a sub-grid), and samples
// that fail (no direction) count in a bin of their own, expected to hold what
// the density leaves of 1. `integral` is the density's integral over the
// sphere; `chi2` and `dof` compare the histogram of n samples drawn with the
// given seed with those expectations.
struct DensityCheck {
    double integral = 0;
    double chi2 = 0;
    int dof = 0;
    bool passes() const { return chi2 < chi_square_bound(dof); }
};

template <class Sample, class Density>
DensityCheck check_directions(Sample sample, Density density, int n, std::uint64_t seed, int cos_bins = 16,
                              int phi_bins = 32, int sub = 8) {
    constexpr double two_pi = 6.283185307179586;
    const int bins = cos_bins * phi_bins;
    std::vector<double> observed(bins + 1, 0), expected(bins + 1, 0);
    DensityCheck c;
    for (int i = 0; i < cos_bins; ++i)
        for (int j = 0; j < phi_bins; ++j) {
            double sum = 0;
            for (int a = 0; a < sub; ++a)
                for (int b = 0; b < sub; ++b) {
                    const double z = -1 + 2 * (i + (a + 0.5) / sub) / cos_bins;
                    const double phi = two_pi * (j + (b + 0.5) / sub) / phi_bins;
                    const double r = std::sqrt(std::fmax(0.0, 1 - z * z));
                    sum += density(Vec3{float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)});
                }
            const double integral = sum * (2.0 / cos_bins) * (two_pi / phi_bins) / (sub * sub);
            c.integral += integral;
            expected[i * phi_bins + j] = n * integral;
        }
    expected[bins] = n * std::fmax(0.0, 1 - c.integral);
    Rng rng(seed);
    for (int k = 0; k < n; ++k) {
        const std::optional<Vec3> w = sample(rng.uniform2());
        if (!w) {
            observed[bins] += 1;
            continue;
        }
        const double z = std::fmin(1.0, std::fmax(-1.0, double(w->z)));
        double phi = std::atan2(double(w->y), double(w->x));
        if (phi < 0) phi += two_pi;
        const int i = std::min(cos_bins - 1, int((z + 1) / 2 * cos_bins));
        const int j = std::min(phi_bins - 1, int(phi / two_pi * phi_bins));
        observed[i * phi_bins + j] += 1;
    }
    c.chi2 = chi_square(observed, expected, c.dof);
    return c;
}

}  // namespace vek::light::testing
