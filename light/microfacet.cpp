// The GGX distribution, masking and visible-normal sampling (see microfacet.h).
#include "light/microfacet.h"

#include <cmath>

#include "light/sampling.h"

namespace vek::light {

float roughness_to_alpha(float roughness) {
    const float r = roughness > 0 ? (roughness < 1 ? roughness : 1) : 0;
    return std::fmax(r * r, min_alpha);
}

// Written with sin^2 = x^2 + y^2 rather than 1 - cos^2: near the peak of a
// narrow lobe 1 - cos^2 would lose every digit that matters.
float ggx_d(Vec3 m, float alpha) {
    if (m.z <= 0) return 0;
    const float a2 = alpha * alpha;
    const float s = m.x * m.x + m.y * m.y + a2 * m.z * m.z;
    return a2 / (pi * s * s);
}

// (sqrt(1 + a^2 tan^2) - 1) / 2 in the form without cancellation:
// a^2 tan^2 / (2 (sqrt(1 + a^2 tan^2) + 1)).
float ggx_lambda(Vec3 w, float alpha) {
    const float z2 = w.z * w.z;
    if (z2 == 0) return INFINITY;
    const float t = alpha * alpha * (w.x * w.x + w.y * w.y) / z2;
    return t / (2 * (std::sqrt(1 + t) + 1));
}

float ggx_g1(Vec3 w, float alpha) { return 1 / (1 + ggx_lambda(w, alpha)); }

// The sum of the Lambdas first: the same bits for (wo, wi) and (wi, wo).
float ggx_g2(Vec3 wo, Vec3 wi, float alpha) { return 1 / (1 + (ggx_lambda(wo, alpha) + ggx_lambda(wi, alpha))); }

// The visible normals of the stretched (alpha = 1) configuration are a
// spherical cap about the stretched wo: sample the cap, add wo, unstretch.
Vec3 sample_ggx_visible_normal(Vec3 wo, float alpha, Vec2 u) {
    const Vec3 v = normalize(Vec3{wo.x * alpha, wo.y * alpha, wo.z});
    const float phi = 2 * pi * u.x;
    const float z = (1 - u.y) * (1 + v.z) - v.z;
    const float r = std::sqrt(std::fmax(0.0f, 1 - z * z));
    const Vec3 h = Vec3{r * std::cos(phi), r * std::sin(phi), z} + v;
    return normalize(Vec3{h.x * alpha, h.y * alpha, std::fmax(0.0f, h.z)});
}

float ggx_visible_normal_pdf(Vec3 wo, Vec3 m, float alpha) {
    if (wo.z <= 0) return 0;
    return ggx_g1(wo, alpha) * std::fmax(0.0f, dot(wo, m)) * ggx_d(m, alpha) / wo.z;
}

float ggx_reflection_pdf(Vec3 wo, Vec3 wi, float alpha) {
    if (wo.z <= 0 || wi.z <= 0) return 0;
    const Vec3 h = normalize(wo + wi);
    return ggx_g1(wo, alpha) * ggx_d(h, alpha) / (4 * wo.z);
}

float ggx_reflectance(Vec3 wo, Vec3 wi, float alpha) {
    if (wo.z <= 0 || wi.z <= 0) return 0;
    const Vec3 h = normalize(wo + wi);
    return ggx_d(h, alpha) * ggx_g2(wo, wi, alpha) / (4 * wo.z * wi.z);
}

}  // namespace vek::light
