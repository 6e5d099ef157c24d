// GGX against its closed-form identities: D integrates to 1 against cos
// theta; the visible normals from any direction integrate to 1 (the
// projected-area identity that ties Smith's Lambda to D); visible-normal and
// reflection sampling match their densities; the height-correlated G2 lies
// between the separable product and the smaller G1.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "light/microfacet.h"
#include "light/sampling.h"
#include "light/test_support.h"

namespace vek::light {
namespace {

constexpr double half_pi = 1.5707963267948966;

// The integral over the hemisphere of f(m) dm, on a grid even in phi and in
// s, where theta = atan(alpha tan(pi s / 2)): the grid follows the lobe, so
// the narrowest lobe gets as many points as the widest.
template <class F>
double integrate_hemisphere(F f, double alpha, int theta_steps, int phi_steps) {
    double sum = 0;
    for (int i = 0; i < theta_steps; ++i) {
        const double s = (i + 0.5) / theta_steps;
        const double t = std::tan(half_pi * s);
        const double theta = std::atan(alpha * t);
        const double dtheta = alpha * half_pi * (1 + t * t) / (1 + alpha * alpha * t * t) / theta_steps;
        for (int j = 0; j < phi_steps; ++j) {
            const double phi = 4 * half_pi * (j + 0.5) / phi_steps;
            const Vec3 m{float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                         float(std::cos(theta))};
            sum += f(m) * std::sin(theta) * dtheta * (4 * half_pi / phi_steps);
        }
    }
    return sum;
}

Vec3 direction(double theta_degrees) {
    const double t = theta_degrees * half_pi / 90;
    return {float(std::sin(t)), 0, float(std::cos(t))};
}

const float alphas[] = {min_alpha, 0.01f, 0.1f, 0.3f, 0.6f, 1.0f};

TEST(Microfacet, DistributionIsNormalised) {
    for (float alpha : alphas) {
        const double integral = integrate_hemisphere([&](Vec3 m) { return ggx_d(m, alpha) * m.z; }, alpha, 4000, 1);
        EXPECT_NEAR(integral, 1, 1e-4) << "alpha " << alpha;
    }
}

TEST(Microfacet, VisibleNormalsIntegrateToOne) {
    for (float alpha : alphas)
        for (double theta : {0.0, 30.0, 60.0, 80.0, 89.0}) {
            const Vec3 wo = direction(theta);
            const double integral = integrate_hemisphere(
                [&](Vec3 m) { return ggx_visible_normal_pdf(wo, m, alpha); }, alpha, 1000, 128);
            EXPECT_NEAR(integral, 1, 1e-3) << "alpha " << alpha << ", wo at " << theta << " degrees";
        }
}

TEST(Microfacet, SamplingMatchesDensities) {
    for (float alpha : {0.2f, 0.5f, 1.0f})
        for (double theta : {0.0, 45.0, 80.0}) {
            const Vec3 wo = direction(theta);
            const auto normals = testing::check_directions(
                [&](Vec2 u) { return std::optional<Vec3>(sample_ggx_visible_normal(wo, alpha, u)); },
                [&](Vec3 m) { return ggx_visible_normal_pdf(wo, m, alpha); }, 50000, 5, 64, 32, 16);
            EXPECT_TRUE(normals.passes()) << "normals, alpha " << alpha << ", wo at " << theta << ": chi2 "
                                          << normals.chi2 << " with " << normals.dof;
            // Reflected about the sampled normal; below the horizon is no direction.
            const auto reflected = testing::check_directions(
                [&](Vec2 u) -> std::optional<Vec3> {
                    const Vec3 wi = reflect(wo, sample_ggx_visible_normal(wo, alpha, u));
                    if (wi.z <= 0) return std::nullopt;
                    return wi;
                },
                [&](Vec3 wi) { return ggx_reflection_pdf(wo, wi, alpha); }, 50000, 6);
            EXPECT_TRUE(reflected.passes()) << "reflected, alpha " << alpha << ", wo at " << theta << ": chi2 "
                                            << reflected.chi2 << " with " << reflected.dof;
        }
}

TEST(Microfacet, HeightCorrelatedMaskingLiesBetweenItsBounds) {
    testing::Rng rng(11);
    for (float alpha : alphas)
        for (int i = 0; i < 200; ++i) {
            const Vec3 wo = sample_cosine_hemisphere(rng.uniform2()), wi = sample_cosine_hemisphere(rng.uniform2());
            const float g1o = ggx_g1(wo, alpha), g1i = ggx_g1(wi, alpha), g2 = ggx_g2(wo, wi, alpha);
            EXPECT_EQ(g2, ggx_g2(wi, wo, alpha));
            EXPECT_GE(g2, g1o * g1i * (1 - 1e-6f));
            EXPECT_LE(g2, std::fmin(g1o, g1i) * (1 + 1e-6f));
        }
    // Seen and lit along the normal nothing is masked; at grazing everything.
    EXPECT_EQ(ggx_g2({0, 0, 1}, {0, 0, 1}, 0.7f), 1);
    EXPECT_EQ(ggx_g1({1, 0, 0}, 0.7f), 0);
}

TEST(Microfacet, RoughnessToAlpha) {
    const struct {
        float roughness, alpha;
    } cases[] = {{0, min_alpha}, {-1, min_alpha}, {NAN, min_alpha}, {0.01f, min_alpha}, {0.5f, 0.25f},
                 {1, 1},         {3, 1}};
    for (const auto &c : cases) EXPECT_EQ(roughness_to_alpha(c.roughness), c.alpha) << c.roughness;
}

}  // namespace
}  // namespace vek::light
