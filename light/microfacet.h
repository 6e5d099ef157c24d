// The GGX (Trowbridge-Reitz) microfacet distribution, isotropic, in the local
// frame (macro normal +z, every direction of unit length): the distribution of
// normals, height-correlated Smith masking-shadowing, and sampling of the
// normals visible from a direction.
//
// Roughness to alpha: alpha = roughness^2 (perceptually even steps of
// roughness), with roughness clamped to [0, 1] (not a number counts as 0) and
// alpha to at least min_alpha. Below that the distribution's peak (1 / (pi
// alpha^2) at the normal) leaves what float carries well and a lobe becomes
// too narrow for any light's sample to meet it; at min_alpha a highlight is a
// mirror's to the eye.
#pragma once

#include "light/vec3.h"

namespace vek::light {

constexpr float min_alpha = 1e-3f;

float roughness_to_alpha(float roughness);

// D(m): the density of micro normals m per unit solid angle, normalised so
// that the integral of D(m) cos(theta_m) over the hemisphere is 1. 0 below
// the horizon.
float ggx_d(Vec3 m, float alpha);

// Smith's Lambda of a direction: G1 = 1 / (1 + Lambda). Infinite at grazing.
float ggx_lambda(Vec3 w, float alpha);
// The fraction of the micro surface seen from w that is not masked.
float ggx_g1(Vec3 w, float alpha);
// Height-correlated masking-shadowing of the pair: 1 / (1 + Lambda(wo) + Lambda(wi)).
float ggx_g2(Vec3 wo, Vec3 wi, float alpha);

// A micro normal drawn from the normals visible from wo (wo.z > 0), with
// density D_wo(m) = G1(wo) max(0, wo . m) D(m) / wo.z (spherical caps).
Vec3 sample_ggx_visible_normal(Vec3 wo, float alpha, Vec2 u);
float ggx_visible_normal_pdf(Vec3 wo, Vec3 m, float alpha);

// The density of wi = reflect(wo, m) when m is drawn from the visible
// normals: D_wo(m) / (4 |wo . m|) = G1(wo) D(m) / (4 wo.z), m the half vector.
float ggx_reflection_pdf(Vec3 wo, Vec3 wi, float alpha);

// Single-scattering reflection of a microfacet mirror with Fresnel 1:
// D(h) G2(wo, wi) / (4 wo.z wi.z), h the half vector; 0 unless both
// directions are above the horizon.
float ggx_reflectance(Vec3 wo, Vec3 wi, float alpha);

}  // namespace vek::light
