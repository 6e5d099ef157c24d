// The committed albedo tables against estimators of their own: Monte Carlo
// over cosine-weighted directions away from the nodes (where the surface
// reads interpolated values), the mirror's closed forms at roughness 0, and
// the averages against the exact integral of the interpolated rows.
#include <gtest/gtest.h>

#include <cmath>

#include "light/albedo_tables.h"
#include "light/fresnel.h"
#include "light/microfacet.h"
#include "light/sampling.h"
#include "light/test_support.h"

namespace vek::light {
namespace {

TEST(AlbedoTables, AveragesAreTheIntegralsOfTheRows) {
    const AlbedoTables &t = albedo_tables();
    for (int j = 0; j < albedo_roughness_nodes; ++j) {
        EXPECT_NEAR(t.white_average[j], average_of_nodes(t.white[j]), 1e-6) << j;
        EXPECT_NEAR(t.schlick_average[j], average_of_nodes(t.schlick[j]), 1e-6) << j;
        for (int k = 0; k < albedo_eta_nodes; ++k)
            EXPECT_NEAR(t.dielectric_average[k][j], average_of_nodes(t.dielectric[k][j]), 1e-6) << j << " " << k;
    }
    // The integral itself, exact for functions linear in sqrt(mu): 1 for 1,
    // 2 * integral of mu^1.5 = 4/5 for sqrt(mu).
    float one[albedo_mu_nodes], root[albedo_mu_nodes];
    for (int i = 0; i < albedo_mu_nodes; ++i) one[i] = 1, root[i] = float(std::sqrt(albedo_node_mu(i)));
    EXPECT_NEAR(average_of_nodes(one), 1, 1e-12);
    EXPECT_NEAR(average_of_nodes(root), 0.8, 1e-7);
}

// Single scattering loses up to 70 % of the light (roughness 1, along the
// normal); at each point the table must say what a direct estimate finds:
// the loss is exactly 1 - E.
TEST(AlbedoTables, MatchAnIndependentEstimate) {
    constexpr int samples = 40000;
    const struct {
        float mu, roughness, eta;
    } points[] = {{0.93f, 0.37f, 1.5f}, {0.51f, 0.52f, 1.33f}, {0.22f, 0.68f, 2.2f}, {0.07f, 0.83f, 1.5f},
                  {0.66f, 0.98f, 2.9f}, {0.35f, 1.0f, 1.1f},   {0.6f, 0.5f, 1.05f},   {1.0f, 0.45f, 1.7f},  {0.015f, 0.6f, 1.5f}};
    for (const auto &p : points) {
        const Vec3 wo{std::sqrt(1 - p.mu * p.mu), 0, p.mu};
        const float alpha = roughness_to_alpha(p.roughness);
        testing::Mean white, schlick, dielectric;
        testing::Rng rng(101);
        for (int n = 0; n < samples; ++n) {
            const Vec3 wi = sample_cosine_hemisphere(rng.uniform2());
            if (wi.z <= 0) {
                white.add(0), schlick.add(0), dielectric.add(0);
                continue;
            }
            const double f = ggx_reflectance(wo, wi, alpha) * double(pi);  // f cos / (cos / pi)
            const float c = dot(wo, normalize(wo + wi));
            white.add(f);
            schlick.add(f * schlick_weight(c));
            dielectric.add(f * tabulated_fresnel(c, p.eta));
        }
        const GgxAlbedo table = ggx_albedo(p.mu, p.roughness);
        const auto near = [&](const testing::Mean &m) {
            return 4 * m.standard_error() + testing::albedo_table_tolerance(p.mu);
        };
        EXPECT_NEAR(table.white, white.mean(), near(white)) << p.mu << " " << p.roughness;
        EXPECT_NEAR(table.schlick, schlick.mean(), near(schlick)) << p.mu << " " << p.roughness;
        EXPECT_NEAR(dielectric_albedo(p.mu, p.roughness, p.eta), dielectric.mean(), near(dielectric))
            << p.mu << " " << p.roughness << " " << p.eta;
    }
}

// The averages, per roughness, against a double estimate over wo and wi both
// drawn by the cosine: what single scattering keeps of uniform light
// (standard_surface.h quotes these figures).
TEST(AlbedoTables, AveragesMatchAnIndependentEstimate) {
    constexpr int samples = 100000;
    for (float roughness : {0.25f, 0.5f, 0.75f, 1.0f}) {
        const float alpha = roughness_to_alpha(roughness);
        testing::Mean white, dielectric;
        testing::Rng rng(131);
        for (int n = 0; n < samples; ++n) {
            const Vec3 wo = sample_cosine_hemisphere(rng.uniform2()), wi = sample_cosine_hemisphere(rng.uniform2());
            const double f = ggx_reflectance(wo, wi, alpha) * double(pi);
            white.add(f);
            dielectric.add(f * tabulated_fresnel(dot(wo, normalize(wo + wi)), 1.5f));
        }
        EXPECT_NEAR(ggx_average_albedo(roughness).white, white.mean(), 4 * white.standard_error() + 2e-3) << roughness;
        EXPECT_NEAR(dielectric_average_albedo(roughness, 1.5f), dielectric.mean(),
                    4 * dielectric.standard_error() + 2e-3)
            << roughness;
    }
}

// At roughness 0 the lobe is (nearly) a mirror: white GGX reflects all, the
// Schlick part is (1 - mu)^5, the dielectric its Fresnel reflectance.
TEST(AlbedoTables, SmoothLobesAreMirrors) {
    for (float mu : {0.15f, 0.3f, 0.55f, 0.8f, 1.0f}) {
        EXPECT_NEAR(ggx_albedo(mu, 0).white, 1, 2e-3) << mu;
        EXPECT_NEAR(ggx_albedo(mu, 0).schlick, schlick_weight(mu), 2e-3) << mu;
        for (float eta : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f})
            EXPECT_NEAR(dielectric_albedo(mu, 0, eta), tabulated_fresnel(mu, eta), 2e-3) << mu << " " << eta;
    }
    // The tabulated Fresnel is the exact one from index 1.1 on, and below it
    // fades with the reflectance at normal incidence to nothing at 1.
    for (float c : {0.05f, 0.5f, 1.0f}) {
        EXPECT_EQ(tabulated_fresnel(c, 1.7f), fresnel_dielectric(c, 1.7f));
        EXPECT_EQ(tabulated_fresnel(c, 1), 0);
        EXPECT_NEAR(tabulated_fresnel(c, 1.05f),
                    fresnel_dielectric(c, min_table_eta) * dielectric_f0(1.05f) / dielectric_f0(min_table_eta), 1e-7);
        EXPECT_NEAR(tabulated_fresnel(c, min_table_eta * (1 - 1e-7f)), fresnel_dielectric(c, min_table_eta), 1e-5);
    }
    // And the averages: the hemispherical mean of Schlick's weight is 1/21.
    EXPECT_NEAR(ggx_average_albedo(0).white, 1, 2e-3);
    EXPECT_NEAR(ggx_average_albedo(0).schlick, 1.0 / 21, 2e-3);
}

}  // namespace
}  // namespace vek::light
