// The standard surface against closed forms and second estimators, never its
// own output: white furnaces (a white surface of any layering reflects all
// the light, within the noise and the tables' precision); reciprocity without
// a coat; importance sampling and uniform sampling estimate the same albedo;
// the directions `sample` draws follow pdf(); smooth surfaces at normal
// incidence reflect their Fresnel reflectance (a metal its base colour); the
// albedo AOV equals the estimated albedo; inputs out of range stay finite.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "light/fresnel.h"
#include "light/sampling.h"
#include "light/standard_surface.h"
#include "light/test_support.h"

namespace vek::light {
namespace {

constexpr int samples = 20000;

Vec3 direction(double theta_degrees, double phi_degrees = 0) {
    const double t = theta_degrees * pi / 180, p = phi_degrees * pi / 180;
    return {float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(std::cos(t))};
}

const double view_angles[] = {0, 40, 70, 85};

struct Estimate {
    testing::Mean c[3];
    void add(Colour v) { c[0].add(v.x), c[1].add(v.y), c[2].add(v.z); }
};

// The albedo for wo by the surface's own sampling: the mean of f cos / pdf.
Estimate by_sampling(const SurfaceInputs &in, Vec3 wo, std::uint64_t seed) {
    Estimate e;
    testing::Rng rng(seed);
    for (int n = 0; n < samples; ++n) e.add(sample(in, wo, rng.uniform2()).weight());
    return e;
}

// The same by uniform directions over the hemisphere: the mean of f cos 2 pi.
Estimate by_uniform_directions(const SurfaceInputs &in, Vec3 wo, std::uint64_t seed, int n = samples) {
    Estimate e;
    testing::Rng rng(seed);
    for (int k = 0; k < n; ++k) {
        const Vec3 wi = sample_cone(rng.uniform2(), 0);
        e.add(total(evaluate(in, wo, wi)) * (wi.z * 2 * pi));
    }
    return e;
}

SurfaceInputs surface(Colour base, float metalness, float roughness, float specular = 1, float ior = 1.5f,
                      float coat = 0, float coat_roughness = 0.1f) {
    SurfaceInputs s;
    s.base_color = base;
    s.metalness = metalness;
    s.specular_roughness = roughness;
    s.specular = specular;
    s.specular_ior = ior;
    s.coat = coat;
    s.coat_roughness = coat_roughness;
    return s;
}

struct Case {
    std::string name;
    SurfaceInputs in;
};

const Colour white = splat(1);

TEST(StandardSurface, WhiteFurnace) {
    const Case cases[] = {
        {"lambert", surface(white, 0, 0.5f, 0)},
        {"dielectric r0", surface(white, 0, 0)},
        {"dielectric r0.3", surface(white, 0, 0.3f)},
        {"dielectric r0.6 ior 2.5", surface(white, 0, 0.6f, 1, 2.5f)},
        {"dielectric r1", surface(white, 0, 1)},
        {"metal r0", surface(white, 1, 0)},
        {"metal r0.3", surface(white, 1, 0.3f)},
        {"metal r0.6", surface(white, 1, 0.6f)},
        {"metal r1", surface(white, 1, 1)},
        {"half metal r0.45", surface(white, 0.5f, 0.45f, 0.7f, 1.8f)},
        {"coat over dielectric", surface(white, 0, 0.5f, 1, 1.5f, 1, 0.2f)},
        {"half coat over metal", surface(white, 1, 0.4f, 1, 1.5f, 0.5f, 0.7f)},
        {"rough coat over mix", surface(white, 0.3f, 0.8f, 0.5f, 2, 0.8f, 1)},
    };
    for (const Case &c : cases)
        for (double angle : view_angles) {
            const Vec3 wo = direction(angle, 30);
            const Estimate e = by_sampling(c.in, wo, 7);
            for (const testing::Mean &m : e.c)
                EXPECT_NEAR(m.mean(), 1, 4 * m.standard_error() + testing::albedo_table_tolerance(wo.z))
                    << c.name << " at " << angle;
        }
}

// Without a coat the model is reciprocal, diffuse and specular parts alike.
TEST(StandardSurface, ReciprocalWithoutCoat) {
    const Case cases[] = {
        {"plastic", surface({0.8f, 0.3f, 0.1f}, 0, 0.35f)},
        {"metal", surface({0.9f, 0.6f, 0.2f}, 1, 0.5f)},
        {"mix", surface({0.2f, 0.7f, 0.4f}, 0.4f, 0.8f, 0.6f, 2.2f)},
        {"smooth", surface({0.5f, 0.5f, 0.5f}, 0.2f, 0.05f)},
    };
    testing::Rng rng(23);
    const auto close = [](float a, float b) { return std::fabs(a - b) <= 2e-4f * std::fmax(std::fabs(a), std::fabs(b)) + 1e-9f; };
    for (const Case &c : cases)
        for (int n = 0; n < 300; ++n) {
            const Vec3 wo = sample_cone(rng.uniform2(), 0), wi = sample_cone(rng.uniform2(), 0);
            const BsdfValue a = evaluate(c.in, wo, wi), b = evaluate(c.in, wi, wo);
            EXPECT_TRUE(close(a.diffuse.y, b.diffuse.y) && close(a.specular.x, b.specular.x) &&
                        close(a.specular.z, b.specular.z))
                << c.name << ": " << a.diffuse.y << " / " << b.diffuse.y << ", " << a.specular.x << " / "
                << b.specular.x;
        }
}

// Coloured, coated and mixed surfaces: the surface's importance sampling and
// uniform sampling of directions converge to the same albedo.
TEST(StandardSurface, SamplingAndUniformEstimatesAgree) {
    const Case cases[] = {
        {"red plastic", surface({0.7f, 0.1f, 0.05f}, 0, 0.4f)},
        {"gold", surface({1.0f, 0.71f, 0.29f}, 1, 0.5f)},
        {"rough copper", surface({0.95f, 0.64f, 0.54f}, 1, 0.9f)},
        {"coated blue", surface({0.05f, 0.2f, 0.8f}, 0, 0.6f, 1, 1.5f, 1, 0.35f)},
        {"mixed", surface({0.4f, 0.6f, 0.3f}, 0.5f, 0.45f, 0.5f, 2.4f, 0.3f, 0.5f)},
    };
    for (const Case &c : cases)
        for (double angle : view_angles) {
            const Vec3 wo = direction(angle, 200);
            const Estimate a = by_sampling(c.in, wo, 31), b = by_uniform_directions(c.in, wo, 37, 4 * samples);
            for (int k = 0; k < 3; ++k) {
                const double se = std::hypot(a.c[k].standard_error(), b.c[k].standard_error());
                EXPECT_NEAR(a.c[k].mean(), b.c[k].mean(), 4 * se + 1e-4) << c.name << " at " << angle << ", channel " << k;
            }
        }
}

TEST(StandardSurface, SampledDirectionsFollowPdf) {
    const Case cases[] = {
        {"plastic", surface({0.6f, 0.5f, 0.4f}, 0, 0.45f)},
        {"metal", surface({0.9f, 0.9f, 0.9f}, 1, 0.6f)},
        {"coated mix", surface({0.3f, 0.6f, 0.9f}, 0.5f, 0.8f, 1, 1.6f, 0.7f, 0.4f)},
    };
    for (const Case &c : cases)
        for (double angle : {10.0, 60.0, 80.0}) {
            const Vec3 wo = direction(angle, 75);
            const auto check = testing::check_directions(
                [&](Vec2 u) -> std::optional<Vec3> {
                    const BsdfSample s = sample(c.in, wo, u);
                    if (!s.valid()) return std::nullopt;
                    EXPECT_FLOAT_EQ(s.value.pdf, pdf(c.in, wo, s.wi));
                    return s.wi;
                },
                [&](Vec3 wi) { return pdf(c.in, wo, wi); }, 50000, 43, 16, 32, 12);
            EXPECT_TRUE(check.passes()) << c.name << " at " << angle << ": chi2 " << check.chi2 << " with "
                                        << check.dof;
        }
}

// Along the normal a smooth surface reflects its Fresnel reflectance at
// normal incidence: a metal its base colour, a dielectric over black
// ((eta - 1) / (eta + 1))^2 times the specular weight. The albedo AOV says so
// too.
TEST(StandardSurface, SmoothSurfacesReflectTheirNormalIncidenceFresnel) {
    const Colour gold{1.0f, 0.71f, 0.29f};
    const struct {
        Case c;
        Colour expected;
    } cases[] = {
        {{"gold", surface(gold, 1, 0)}, gold},
        {{"dark metal", surface({0.05f, 0.5f, 0.02f}, 1, 0)}, {0.05f, 0.5f, 0.02f}},
        {{"glass-like", surface({}, 0, 0, 1, 1.5f)}, splat(0.04f)},
        {{"half specular", surface({}, 0, 0, 0.5f, 2.5f)}, splat(0.5f * dielectric_f0(2.5f))},
        {{"ior 1", surface({}, 0, 0, 1, 1)}, splat(0)},
    };
    const Vec3 wo{0, 0, 1};
    for (const auto &k : cases) {
        const Estimate e = by_sampling(k.c.in, wo, 53);
        const Colour aov = albedo(k.c.in, wo);
        const float expected[] = {k.expected.x, k.expected.y, k.expected.z};
        const float from_aov[] = {aov.x, aov.y, aov.z};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(e.c[ch].mean(), expected[ch], 4 * e.c[ch].standard_error() + 1e-3) << k.c.name << " " << ch;
            EXPECT_NEAR(from_aov[ch], expected[ch], testing::albedo_table_tolerance(1)) << k.c.name << " " << ch;
        }
    }
}

// The split for the AOVs: without specular weight or metal the surface is
// Lambert's, all diffuse; a metal has no diffuse part.
TEST(StandardSurface, DiffuseAndSpecularParts) {
    const Colour base{0.3f, 0.6f, 0.9f};
    testing::Rng rng(61);
    for (int n = 0; n < 100; ++n) {
        const Vec3 wo = sample_cone(rng.uniform2(), 0), wi = sample_cone(rng.uniform2(), 0);
        const BsdfValue lambert = evaluate(surface(base, 0, 0.4f, 0), wo, wi);
        EXPECT_NEAR(lambert.diffuse.x, base.x / pi, 1e-6);
        EXPECT_NEAR(lambert.diffuse.z, base.z / pi, 1e-6);
        EXPECT_EQ(lambert.specular, splat(0));
        EXPECT_NEAR(lambert.pdf, wi.z / pi, 1e-6);
        const BsdfValue metal = evaluate(surface(base, 1, 0.4f), wo, wi);
        EXPECT_EQ(metal.diffuse, splat(0));
        EXPECT_GT(metal.specular.z, 0);
    }
}

TEST(StandardSurface, AlbedoMatchesEstimate) {
    const Case cases[] = {
        {"plastic", surface({0.7f, 0.1f, 0.05f}, 0, 0.25f)},
        {"gold", surface({1.0f, 0.71f, 0.29f}, 1, 0.5f)},
        {"coated", surface({0.05f, 0.2f, 0.8f}, 0.3f, 0.7f, 0.8f, 1.9f, 1, 0.15f)},
    };
    for (const Case &c : cases)
        for (double angle : view_angles) {
            const Vec3 wo = direction(angle, 10);
            const Estimate e = by_sampling(c.in, wo, 71);
            const Colour a = albedo(c.in, wo);
            const float v[] = {a.x, a.y, a.z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(v[k], e.c[k].mean(), 4 * e.c[k].standard_error() + testing::albedo_table_tolerance(wo.z))
                    << c.name << " at " << angle << ", channel " << k;
        }
}

// Inputs out of range act as their clamped values; directions at or below
// the horizon reflect nothing; nothing turns into infinities or NaNs.
TEST(StandardSurface, OutOfRangeInputsAndDirections) {
    SurfaceInputs wild;
    wild.base_color = {2, -1, NAN};
    wild.metalness = NAN;
    wild.specular = 7;
    wild.specular_roughness = -3;
    wild.specular_ior = 40;
    wild.coat = -1;
    wild.coat_roughness = NAN;
    wild.emission = {-1, NAN, 5};
    wild.opacity = {-0.5f, 2, NAN};
    const SurfaceInputs c = clamped(wild);
    EXPECT_EQ(c.base_color, (Colour{1, 0, 0}));
    EXPECT_EQ(c.metalness, 0);
    EXPECT_EQ(c.specular, 1);
    EXPECT_EQ(c.specular_roughness, 0);
    EXPECT_EQ(c.specular_ior, 3);
    EXPECT_EQ(c.coat, 0);
    EXPECT_EQ(c.coat_roughness, 0);
    EXPECT_EQ(c.emission, (Colour{0, 0, 5}));
    EXPECT_EQ(c.opacity, (Colour{0, 1, 0}));
    EXPECT_EQ(clamped(surface(white, 0, 0.5f, 1, NAN)).specular_ior, 1);

    const Vec3 wo = direction(50, 20), wi = direction(30, 250);
    const BsdfValue a = evaluate(wild, wo, wi), b = evaluate(c, wo, wi);
    EXPECT_EQ(total(a), total(b));
    EXPECT_EQ(a.pdf, b.pdf);

    const Vec3 below{0.6f, 0, -0.8f};
    EXPECT_EQ(total(evaluate(c, below, wi)), splat(0));
    EXPECT_EQ(total(evaluate(c, wo, below)), splat(0));
    EXPECT_EQ(pdf(c, wo, below), 0);
    EXPECT_FALSE(sample(c, below, {0.5f, 0.5f}).valid());
    EXPECT_EQ(albedo(c, below), splat(0));
    EXPECT_FALSE(sample(surface({}, 0, 0.5f, 0), wo, {0.3f, 0.3f}).valid());  // black: nothing to reflect

    // Grazing and coincident directions, smooth and rough.
    testing::Rng rng(83);
    const Vec3 grazing = normalize(Vec3{1, 0, 1e-6f});
    for (const SurfaceInputs &in : {surface(white, 0.5f, 0, 1, 1.5f, 0.5f, 0), surface(white, 0.5f, 1)}) {
        for (const Vec3 &o : {grazing, Vec3{0, 0, 1}, wo}) {
            for (const Vec3 &i : {grazing, Vec3{0, 0, 1}, o}) {
                const BsdfValue v = evaluate(in, o, i);
                EXPECT_TRUE(std::isfinite(v.pdf) && std::isfinite(total(v).x)) << o.z << " " << i.z;
            }
            for (int n = 0; n < 200; ++n) {
                const BsdfSample s = sample(in, o, rng.uniform2());
                const Colour w = s.weight();
                EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z) && w.x >= 0) << o.z;
            }
        }
    }
}

}  // namespace
}  // namespace vek::light
