// The light sources against closed forms: irradiance from a rectangle (parallel
// and perpendicular to the receiver), a disc, a sphere and a distant light,
// estimated with each light's own sampling; each sample's density and radiance
// against what a ray along it finds; densities that integrate to 1.
#include "light/area_lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "light/estimate_test_support.h"

namespace vek::light {
namespace {

using testing::Estimate;
using testing::Uniform;

constexpr double pi = 3.14159265358979323846;
constexpr int samples = 4000;

// Irradiance at `point` on a surface facing `normal`, by the light's own
// sampling (the red channel).
Estimate irradiance(const LightSource &light, LightVec point, LightVec normal, std::uint32_t seed = 1) {
    Uniform uniform(seed);
    Estimate e;
    for (int k = 0; k < samples; ++k) {
        const float u1 = uniform(), u2 = uniform();
        const LightSample s = sample_light(light, point, u1, u2);
        const double cosine = std::max(0.0f, dot(s.direction, normal));
        e.add(s.pdf > 0 ? s.radiance.x * cosine / s.pdf : 0.0);
    }
    return e;
}

void expect_matches(const Estimate &e, double exact, const std::string &what) {
    EXPECT_NEAR(e.mean(), exact, testing::standard_errors_allowed * e.standard_error()) << what;
    // Tight enough to tell a wrong factor from noise.
    EXPECT_LT(e.standard_error(), 0.02 * exact) << what;
}

// Irradiance from a polygon of radiance L wholly above the receiver's horizon
// (Lambert's formula): L / 2 times the sum over edges of the angle each edge
// subtends times the cosine of its plane's normal with the receiver's.
double polygon_irradiance(const std::vector<LightVec> &corners, LightVec point, LightVec normal, double radiance) {
    double sum = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const LightVec a = normalize(corners[i] - point), b = normalize(corners[(i + 1) % corners.size()] - point);
        const double angle = std::acos(std::clamp(double(dot(a, b)), -1.0, 1.0));
        sum += angle * dot(normalize(cross(a, b)), normal);
    }
    return radiance / 2 * std::fabs(sum);
}

std::vector<LightVec> corners_of(LightVec centre, LightVec eu, LightVec ev) {
    return {centre - eu * 0.5f - ev * 0.5f, centre + eu * 0.5f - ev * 0.5f, centre + eu * 0.5f + ev * 0.5f,
            centre - eu * 0.5f + ev * 0.5f};
}

TEST(LightClosedForms, PolygonFormulaAgreesWithTheCornerFormula) {
    // A 2 x 3 rectangle parallel to the receiver at height 1.5, its corner
    // straight above the point: F = 1/(2 pi) (A/sqrt(1+A^2) atan(B/sqrt(1+A^2))
    // + B/sqrt(1+B^2) atan(A/sqrt(1+B^2))), E = pi L F, A = a/h, B = b/h.
    const double a = 2, b = 3, h = 1.5, A = a / h, B = b / h;
    const double form_factor = 1 / (2 * pi) *
                               (A / std::sqrt(1 + A * A) * std::atan(B / std::sqrt(1 + A * A)) +
                                B / std::sqrt(1 + B * B) * std::atan(A / std::sqrt(1 + B * B)));
    const double corner = polygon_irradiance({{0, 1.5f, 0}, {2, 1.5f, 0}, {2, 1.5f, 3}, {0, 1.5f, 3}}, {0, 0, 0},
                                             {0, 1, 0}, 1.0);
    EXPECT_NEAR(corner, pi * form_factor, 1e-6);
}

TEST(LightClosedForms, RectangleIrradianceParallelAndPerpendicular) {
    const float radiance = 3;
    struct Case {
        const char *what;
        LightVec centre, edge_u, edge_v, point;
    } cases[] = {
        // Facing down (edges along x then z make the normal -y), above the receiver.
        {"parallel, centred", {0, 1.5f, 0}, {3, 0, 0}, {0, 0, 2}, {0, 0, 0}},
        {"parallel, below a corner", {1.5f, 1.5f, 1}, {3, 0, 0}, {0, 0, 2}, {0, 0, 0}},
        {"parallel, off to the side", {3, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
        // Upright, facing +z towards the receiver, its lower edge on the
        // receiver's plane or above it.
        {"perpendicular, standing on the plane", {0, 1, -2}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}},
        {"perpendicular, raised and aside", {1, 2, -1}, {3, 0, 0}, {0, 1, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        const LightSource light = make_rectangle(c.centre, c.edge_u, c.edge_v, {1, 1, 1}, radiance);
        const LightVec up{0, 1, 0};
        expect_matches(irradiance(light, c.point, up),
                       polygon_irradiance(corners_of(c.centre, c.edge_u, c.edge_v), c.point, up, radiance), c.what);
    }
}

TEST(LightClosedForms, DiscOnItsAxisAndAside) {
    // E = pi L r^2 / (r^2 + h^2) on the axis of a disc of radius r, h away.
    const float r = 0.8f, h = 1.7f, L = 2;
    const LightSource disc = make_disc({0, h, 0}, {0, -1, 0}, r, {1, 1, 1}, L);
    expect_matches(irradiance(disc, {0, 0, 0}, {0, 1, 0}), pi * L * r * r / (r * r + h * h), "on the axis");
    // Aside and tilted: the disc as a polygon of many sides.
    const LightVec centre{1.2f, 1, 0.3f}, normal = normalize(LightVec{-0.6f, -1, 0.2f});
    const LightSource tilted = make_disc(centre, normal, r, {1, 1, 1}, L);
    const LightVec a = normalize(cross(normal, {0, 0, 1})), b = cross(normal, a);
    std::vector<LightVec> rim;
    for (int k = 0; k < 2048; ++k) {
        const double phi = 2 * pi * k / 2048;
        rim.push_back(centre + a * float(r * std::cos(phi)) + b * float(r * std::sin(phi)));
    }
    expect_matches(irradiance(tilted, {0, 0, 0}, {0, 1, 0}), polygon_irradiance(rim, {0, 0, 0}, {0, 1, 0}, L),
                   "aside, tilted");
}

// A disc is sampled uniformly by area: as many points in each of 12 sectors
// times 3 rings of equal area.
TEST(LightSampling, DiscPointsSpreadEvenlyByArea) {
    const LightVec centre{0.2f, 2, -0.1f}, normal = normalize(LightVec{0.3f, -1, 0.1f});
    const float r = 0.9f;
    const LightSource disc = make_disc(centre, normal, r, {1, 1, 1}, 1);
    const LightVec a = normalize(cross(normal, {0, 0, 1})), b = cross(normal, a);
    constexpr int sectors = 12, rings = 3, draws = 12000;
    std::vector<int> count(sectors * rings, 0);
    Uniform uniform(9);
    for (int k = 0; k < draws; ++k) {
        const float u1 = uniform(), u2 = uniform();
        const LightSample s = sample_light(disc, {0, 0, 0}, u1, u2);
        const LightVec on = s.direction * s.distance - centre;
        const double x = dot(on, a) / r, y = dot(on, b) / r;
        const int sector = std::min(sectors - 1, int((std::atan2(y, x) + pi) / (2 * pi) * sectors));
        const int ring = std::min(rings - 1, int((x * x + y * y) * rings));
        ++count[ring * sectors + sector];
    }
    const double expected = double(draws) / (sectors * rings), spread = std::sqrt(expected);
    for (int c = 0; c < sectors * rings; ++c)
        EXPECT_NEAR(count[c], expected, 4 * spread) << "ring " << c / sectors << ", sector " << c % sectors;
}

TEST(LightClosedForms, SphereIrradianceWhereWhollyAboveTheHorizon) {
    // pi L sin^2(alpha) cos(theta), alpha the half-angle the sphere subtends and
    // theta its centre's angle from the normal, while theta + alpha < 90 degrees.
    const float L = 5, radius = 0.5f;
    for (const auto &[distance, theta_degrees] : {std::pair{2.0, 0.0}, {1.2, 30.0}, {5.0, 70.0}, {0.6, 20.0}}) {
        const double theta = theta_degrees * pi / 180;
        const LightVec centre{float(distance * std::sin(theta)), float(distance * std::cos(theta)), 0};
        const LightSource sphere = make_sphere(centre, radius, {1, 1, 1}, L);
        const double sin2 = double(radius) * radius / (distance * distance);
        expect_matches(irradiance(sphere, {0, 0, 0}, {0, 1, 0}), pi * L * sin2 * std::cos(theta),
                       "distance " + std::to_string(distance) + ", theta " + std::to_string(theta_degrees));
    }
}

TEST(LightClosedForms, DistantLightFollowsTheCosineLaw) {
    // Irradiance E cos(theta) for a sun of any size wholly above the horizon;
    // size 0 is a delta light, exact in one sample.
    const float E = 2.5f;
    for (float angle : {0.0f, 0.53f, 10.0f}) {
        for (double theta_degrees : {0.0, 40.0, 75.0}) {
            const double theta = theta_degrees * pi / 180;
            const LightSource sun = make_distant({float(-std::sin(theta)), float(-std::cos(theta)), 0}, angle,
                                                 {1, 1, 1}, E);
            const std::string what = "angle " + std::to_string(angle) + ", theta " + std::to_string(theta_degrees);
            const Estimate e = irradiance(sun, {0, 0, 0}, {0, 1, 0});
            if (angle == 0) {
                EXPECT_NEAR(e.mean(), E * std::cos(theta), 1e-5) << what;
                EXPECT_EQ(e.variance(), 0) << what;
            } else {
                // A cone of half-angle alpha about the axis gives the axis's cosine
                // exactly; the estimator's noise shrinks with the size.
                EXPECT_NEAR(e.mean(), E * std::cos(theta),
                            std::max(1e-6, testing::standard_errors_allowed * e.standard_error())) << what;
            }
        }
    }
}

TEST(LightClosedForms, PointLightFallsOffWithTheSquare) {
    const LightSource point = make_point({0, 2, 0}, {1, 0.5f, 0}, 8);
    const LightSample s = sample_light(point, {1.5f, 0, 0}, 0.3f, 0.7f);
    EXPECT_TRUE(s.delta);
    EXPECT_EQ(s.pdf, 1);
    EXPECT_NEAR(s.distance, 2.5f, 1e-6f);
    EXPECT_NEAR(s.radiance.x, 8 / 6.25f, 1e-6f);
    EXPECT_NEAR(s.radiance.y, 4 / 6.25f, 1e-6f);
    EXPECT_NEAR(s.direction.x, -0.6f, 1e-6f);
    EXPECT_NEAR(s.direction.y, 0.8f, 1e-6f);
    EXPECT_EQ(light_pdf(point, {1.5f, 0, 0}, s.direction), 0);
    EXPECT_FALSE(light_seen_along(point, {1.5f, 0, 0}, s.direction).hit);
}

struct Named {
    const char *what;
    LightSource light;
};

std::vector<Named> lights_with_area() {
    return {
        {"rectangle", make_rectangle({0.3f, 2, -0.2f}, {2, 0, 0}, {0, 0, 1.5f}, {1, 1, 1}, 2)},
        {"tilted rectangle", make_rectangle({1, 1, -1}, {0, 1, 1}, {-1.2f, 0, 0}, {1, 1, 1}, 2)},
        {"disc", make_disc({-1, 1.5f, 0.5f}, {0.5f, -1, 0}, 0.7f, {1, 1, 1}, 2)},
        {"sphere", make_sphere({0.5f, 1.2f, -0.8f}, 0.6f, {1, 1, 1}, 2)},
        {"wide sun", make_distant({0.3f, -1, 0.2f}, 60, {1, 1, 1}, 2)},
    };
}

// What sample_light draws, light_pdf and light_seen_along find again: what MIS
// relies on to weigh the two ways of finding a light.
TEST(LightSampling, EachSampleIsFoundAgainAlongItsDirection) {
    const LightVec point{0.1f, 0, 0.2f};
    for (const Named &n : lights_with_area()) {
        Uniform uniform(3);
        for (int k = 0; k < 500; ++k) {
            const float u1 = uniform(), u2 = uniform();
            const LightSample s = sample_light(n.light, point, u1, u2);
            ASSERT_GT(s.pdf, 0) << n.what;
            ASSERT_FALSE(s.delta);
            ASSERT_NEAR(length(s.direction), 1, 1e-5) << n.what;
            ASSERT_NEAR(light_pdf(n.light, point, s.direction), s.pdf, 1e-3 * s.pdf) << n.what << " draw " << k;
            if (!std::isinf(s.distance)) {
                // The sampled point lies on the light's surface.
                const LightVec on = point + s.direction * s.distance - n.light.position;
                const float off = n.light.kind == LightKind::sphere ? length(on) - n.light.radius
                                                                    : dot(on, n.light.normal);
                ASSERT_NEAR(off, 0, 1e-5f) << n.what << " draw " << k;
            }
            const LightHit hit = light_seen_along(n.light, point, s.direction);
            ASSERT_TRUE(hit.hit) << n.what << " draw " << k;
            ASSERT_EQ(hit.radiance.x, s.radiance.x) << n.what;
            if (std::isinf(s.distance)) ASSERT_TRUE(std::isinf(hit.distance)) << n.what;
            else ASSERT_NEAR(hit.distance, s.distance, 1e-4 * s.distance) << n.what << " draw " << k;
        }
    }
}

TEST(LightSampling, DensitiesIntegrateToOneOverTheSphere) {
    const LightVec point{0.1f, 0, 0.2f};
    for (const Named &n : lights_with_area()) {
        Uniform uniform(5);
        Estimate e;
        for (int k = 0; k < 20000; ++k) {
            const float u1 = uniform(), u2 = uniform();
            e.add(light_pdf(n.light, point, testing::uniform_sphere(u1, u2)) * testing::four_pi);
        }
        EXPECT_NEAR(e.mean(), 1.0, testing::standard_errors_allowed * e.standard_error()) << n.what;
        EXPECT_LT(e.standard_error(), 0.05) << n.what;
    }
}

TEST(LightSampling, OneSidedLightsAndInsideASphereGiveNothing) {
    const LightSource rectangle = make_rectangle({0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, 1);  // faces -y
    const LightSource disc = make_disc({0, 1, 0}, {0, -1, 0}, 0.5f, {1, 1, 1}, 1);
    const LightSource sphere = make_sphere({0, 1, 0}, 0.5f, {1, 1, 1}, 1);
    const LightVec above{0, 2, 0}, inside{0, 1.2f, 0};
    for (const LightSource *l : {&rectangle, &disc}) {
        EXPECT_EQ(sample_light(*l, above, 0.5f, 0.5f).pdf, 0);
        EXPECT_EQ(light_pdf(*l, above, {0, -1, 0}), 0);
        EXPECT_FALSE(light_seen_along(*l, above, {0, -1, 0}).hit);
        EXPECT_TRUE(light_seen_along(*l, {0, 0, 0}, {0, 1, 0}).hit);
    }
    EXPECT_EQ(sample_light(sphere, inside, 0.5f, 0.5f).pdf, 0);
    EXPECT_FALSE(light_seen_along(sphere, inside, {0, 1, 0}).hit);
}

TEST(LightSources, RefuseSettingsOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LightVec white{1, 1, 1};
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"intensity", [&] { make_point({0, 0, 0}, white, -1); }},
        {"intensity", [&] { make_sphere({0, 0, 0}, 1, white, nan); }},
        {"colour", [&] { make_disc({0, 0, 0}, {0, 1, 0}, 1, {1, -0.5f, 1}, 1); }},
        {"radius", [&] { make_sphere({0, 0, 0}, 0, white, 1); }},
        {"radius", [&] { make_disc({0, 0, 0}, {0, 1, 0}, nan, white, 1); }},
        {"normal", [&] { make_disc({0, 0, 0}, {0, 0, 0}, 1, white, 1); }},
        {"perpendicular", [&] { make_rectangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, white, 1); }},
        {"edges", [&] { make_rectangle({0, 0, 0}, {0, 0, 0}, {1, 1, 0}, white, 1); }},
        {"angle", [&] { make_distant({0, -1, 0}, 180, white, 1); }},
        {"angle", [&] { make_distant({0, -1, 0}, -1, white, 1); }},
        {"direction", [&] { make_distant({0, 0, 0}, 1, white, 1); }},
    };
    for (const auto &[field, make] : cases) {
        try {
            make();
            ADD_FAILURE() << "accepted a bad " << field;
        } catch (const LightSourceError &e) {
            EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vek::light
