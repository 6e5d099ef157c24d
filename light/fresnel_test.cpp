// Fresnel against closed forms: normal incidence, Brewster's angle, total
// internal reflection, the same reflectance seen from both sides of an
// interface (Stokes), and the energy balance of the hemispherical averages
// from the two sides; Schlick's ends and its average.
#include <gtest/gtest.h>

#include <cmath>

#include "light/fresnel.h"

namespace vek::light {
namespace {

TEST(Fresnel, DielectricClosedForms) {
    for (float eta : {1.0f, 1.33f, 1.5f, 2.4f}) {
        const float f0 = dielectric_f0(eta);
        EXPECT_NEAR(fresnel_dielectric(1, eta), f0, 1e-7) << eta;
        EXPECT_NEAR(fresnel_dielectric(-1, eta), f0, 1e-7) << eta;  // the same from inside
        EXPECT_NEAR(fresnel_dielectric(0, eta), eta == 1 ? 0 : 1, 1e-6) << eta;
        // At Brewster's angle (tan = eta) the p-polarised part vanishes and the
        // s part is cos(2 theta)^2, halved for unpolarised light.
        if (eta != 1) {
            const double theta = std::atan(double(eta));
            const double s = std::cos(2 * theta);
            EXPECT_NEAR(fresnel_dielectric(float(std::cos(theta)), eta), s * s / 2, 2e-6) << eta;
        }
    }
    EXPECT_NEAR(dielectric_f0(1.5f), 0.04f, 1e-7);
}

TEST(Fresnel, BothSidesOfAnInterfaceAgree) {
    const float eta = 1.5f;
    const double critical = std::asin(1 / eta);
    // Up to 86 degrees: beyond, the float cosine from inside no longer pins
    // down the angle outside (the interface's own conditioning).
    for (double ti = 0; ti < 1.5; ti += 0.01) {
        // From outside at ti the light refracts to tt inside; from inside at tt
        // it leaves at ti, with the same reflectance.
        const double tt = std::asin(std::sin(ti) / eta);
        EXPECT_NEAR(fresnel_dielectric(float(std::cos(ti)), eta), fresnel_dielectric(float(-std::cos(tt)), eta), 2e-6)
            << ti;
        // Inside beyond the critical angle everything is reflected.
        if (ti > critical) {
            EXPECT_EQ(fresnel_dielectric(float(-std::cos(ti)), eta), 1) << ti;
        }
    }
}

// The cosine-weighted average reflectance seen from outside (r_out) and from
// inside (r_in) obey 1 - r_in = (1 - r_out) / eta^2: what crosses the
// interface one way crosses it back in the same measure (radiance scales by
// eta^2 across it).
TEST(Fresnel, HemisphericalAveragesBalance) {
    for (float eta : {1.2f, 1.5f, 2.0f}) {
        double r_out = 0, r_in = 0;
        constexpr int steps = 200000;
        for (int i = 0; i < steps; ++i) {
            const double mu = (i + 0.5) / steps;
            r_out += 2 * fresnel_dielectric(float(mu), eta) * mu / steps;
            r_in += 2 * fresnel_dielectric(float(-mu), eta) * mu / steps;
        }
        EXPECT_NEAR(1 - r_in, (1 - r_out) / (double(eta) * eta), 1e-5) << eta;
    }
}

TEST(Fresnel, SchlickEndsAndAverage) {
    const Colour f0{0.95f, 0.64f, 0.54f};
    EXPECT_EQ(fresnel_schlick(f0, 1), f0);  // a metal's colour at normal incidence
    const Colour grazing = fresnel_schlick(f0, 0);
    EXPECT_FLOAT_EQ(grazing.x, 1);
    EXPECT_FLOAT_EQ(grazing.y, 1);
    EXPECT_FLOAT_EQ(grazing.z, 1);
    double sum = 0;
    constexpr int steps = 100000;
    for (int i = 0; i < steps; ++i) {
        const double mu = (i + 0.5) / steps;
        sum += 2 * fresnel_schlick(f0, float(mu)).y * mu / steps;
    }
    EXPECT_NEAR(schlick_average(f0).y, sum, 1e-6);
}

}  // namespace
}  // namespace vek::light
