// Each warp against its density: the density integrates to 1 over its domain
// and the histogram of its samples matches it (chi-square, fixed seed, loose
// bound); the power heuristic against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "light/sampling.h"
#include "light/test_support.h"

namespace vek::light {
namespace {

constexpr int samples = 100000;
// A midpoint rule on 8 x 8 points per bin: about 1e-3 of error where a density
// steps from a value to 0 inside a bin (the cone's rim).
constexpr double integral_tolerance = 2e-3;

TEST(Sampling, DirectionWarpsMatchTheirDensities) {
    struct Warp {
        const char *name;
        std::function<Vec3(Vec2)> sample;
        std::function<double(Vec3)> density;
    };
    // The cones' rims fall on bin edges (64 bins in cos theta), so that the
    // bins' integrals of the density are exact.
    const float narrow = 0.875f, wide = -0.25f;
    const Warp warps[] = {
        {"cosine hemisphere", sample_cosine_hemisphere, [](Vec3 w) { return cosine_hemisphere_pdf(w); }},
        {"sphere", sample_sphere, [](Vec3) { return sphere_pdf; }},
        {"narrow cone", [&](Vec2 u) { return sample_cone(u, narrow); },
         [&](Vec3 w) { return w.z >= narrow ? cone_pdf(narrow) : 0.0f; }},
        {"wide cone", [&](Vec2 u) { return sample_cone(u, wide); },
         [&](Vec3 w) { return w.z >= wide ? cone_pdf(wide) : 0.0f; }},
    };
    for (const Warp &w : warps) {
        const auto c = testing::check_directions([&](Vec2 u) { return std::optional<Vec3>(w.sample(u)); },
                                                 w.density, samples, 17, 64, 16);
        EXPECT_NEAR(c.integral, 1, integral_tolerance) << w.name;
        EXPECT_TRUE(c.passes()) << w.name << ": chi2 " << c.chi2 << " with " << c.dof << " degrees of freedom";
    }
    // Every direction is of unit length.
    testing::Rng rng(3);
    for (int i = 0; i < 1000; ++i) {
        const Vec2 u = rng.uniform2();
        for (const Warp &w : warps) EXPECT_NEAR(length(w.sample(u)), 1, 1e-6) << w.name;
    }
}

// A planar warp against its density over a square cut into bins, as above.
testing::DensityCheck check_plane(const std::function<Vec2(Vec2)> &sample, const std::function<double(Vec2)> &density,
                                  Vec2 lo, Vec2 hi) {
    constexpr int bins = 24, sub = 8;
    const double bx = (hi.x - lo.x) / bins, by = (hi.y - lo.y) / bins;
    std::vector<double> observed(bins * bins, 0), expected(bins * bins, 0);
    testing::DensityCheck c;
    for (int i = 0; i < bins; ++i)
        for (int j = 0; j < bins; ++j) {
            double sum = 0;
            for (int a = 0; a < sub; ++a)
                for (int b = 0; b < sub; ++b)
                    sum += density({float(lo.x + (i + (a + 0.5) / sub) * bx), float(lo.y + (j + (b + 0.5) / sub) * by)});
            const double integral = sum * bx * by / (sub * sub);
            c.integral += integral;
            expected[i * bins + j] = samples * integral;
        }
    testing::Rng rng(29);
    for (int k = 0; k < samples; ++k) {
        const Vec2 p = sample(rng.uniform2());
        const int i = std::min(bins - 1, int((p.x - lo.x) / bx)), j = std::min(bins - 1, int((p.y - lo.y) / by));
        if (i < 0 || j < 0) {
            ADD_FAILURE() << "sample outside the square: " << p.x << ", " << p.y;
            continue;
        }
        observed[i * bins + j] += 1;
    }
    c.chi2 = testing::chi_square(observed, expected, c.dof);
    return c;
}

TEST(Sampling, PlanarWarpsMatchTheirDensities) {
    const auto disc = check_plane(sample_disc, [](Vec2 p) { return p.x * p.x + p.y * p.y <= 1 ? disc_pdf : 0; },
                                  {-1, -1}, {1, 1});
    EXPECT_NEAR(disc.integral, 1, integral_tolerance);
    EXPECT_TRUE(disc.passes()) << "disc: chi2 " << disc.chi2 << " with " << disc.dof;

    // A scalene triangle in the plane z = 0.
    const Vec3 p0{0.1f, 0.2f, 0}, p1{1.9f, 0.5f, 0}, p2{0.7f, 1.8f, 0};
    const float pdf = triangle_pdf(p0, p1, p2);
    EXPECT_NEAR(pdf, 2 / std::fabs((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y)), 1e-6);
    const auto inside = [&](Vec2 p) {
        const auto side = [&](Vec3 a, Vec3 b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
        return side(p0, p1) >= 0 && side(p1, p2) >= 0 && side(p2, p0) >= 0;
    };
    const auto triangle = check_plane(
        [&](Vec2 u) {
            const Vec3 b = sample_triangle(u);
            EXPECT_NEAR(b.x + b.y + b.z, 1, 1e-6);
            const Vec3 p = triangle_point(b, p0, p1, p2);
            return Vec2{p.x, p.y};
        },
        [&](Vec2 p) { return inside(p) ? pdf : 0.0f; }, {0, 0}, {2, 2});
    EXPECT_NEAR(triangle.integral, 1, integral_tolerance);
    EXPECT_TRUE(triangle.passes()) << "triangle: chi2 " << triangle.chi2 << " with " << triangle.dof;
}

TEST(Sampling, PowerHeuristic) {
    const float inf = INFINITY;
    struct Case {
        int nf;
        float f;
        int ng;
        float g, weight;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 0.5f},       {1, 2, 1, 1, 0.8f},     {1, 1, 1, 3, 0.1f},   {2, 1, 1, 2, 0.5f},
        {1, 0, 1, 0, 0},          {1, 0, 1, 5, 0},        {1, 5, 1, 0, 1},      {1, inf, 1, 7, 1},
        {1, 7, 1, inf, 0},        {1, 3e30f, 1, 1e30f, 0.9f}, {1, 1e-30f, 1, 3e-30f, 0.1f},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(power_heuristic(c.nf, c.f, c.ng, c.g), c.weight, 1e-6) << c.nf << " " << c.f << " " << c.g;
        if (std::isfinite(c.f) && std::isfinite(c.g) && (c.f > 0 || c.g > 0)) {
            EXPECT_NEAR(power_heuristic(c.nf, c.f, c.ng, c.g) + power_heuristic(c.ng, c.g, c.nf, c.f), 1, 1e-6);
        }
    }
}

}  // namespace
}  // namespace vek::light
