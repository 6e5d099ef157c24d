// Dielectric and conductor Fresnel reflectance (see fresnel.h).
#include "light/fresnel.h"

#include <cmath>

namespace vek::light {

// In double: from the denser side near the critical angle cos_t comes out of
// 1 - sin_t^2 with nearly every digit cancelled.
float fresnel_dielectric(float cos_i, float eta) {
    if (eta == 1) return 0;  // no interface (and no 0 / 0 at grazing)
    double c = cos_i, e = eta;
    if (c < 0) {
        c = -c;
        e = 1 / e;
    }
    c = std::fmin(c, 1.0);
    const double sin2_t = (1 - c * c) / (e * e);
    if (sin2_t >= 1) return 1;
    const double cos_t = std::sqrt(1 - sin2_t);
    const double rs = (c - e * cos_t) / (c + e * cos_t);
    const double rp = (e * c - cos_t) / (e * c + cos_t);
    return static_cast<float>((rs * rs + rp * rp) / 2);
}

float dielectric_f0(float eta) {
    const float r = (eta - 1) / (eta + 1);
    return r * r;
}

float schlick_weight(float cos_i) {
    const float m = 1 - std::fmin(1.0f, std::fmax(0.0f, cos_i));
    const float m2 = m * m;
    return m2 * m2 * m;
}

Colour fresnel_schlick(Colour f0, float cos_i) { return f0 + (splat(1) - f0) * schlick_weight(cos_i); }

// 2 * integral over [0, 1] of (1 - mu)^5 mu dmu = 2 / 42.
constexpr float schlick_weight_average = 1.0f / 21;

Colour schlick_average(Colour f0) { return f0 + (splat(1) - f0) * schlick_weight_average; }

}  // namespace vek::light
