// Warps: two uniform numbers in [0, 1) carried onto a domain with a known
// density (cosine-weighted hemisphere, uniform sphere and cone, concentric
// disc, uniform triangle), each with its pdf; and the power heuristic that
// weighs two sampling strategies against each other.
//
// Directions are in a local frame about +z. Densities over directions are per
// unit solid angle; over the disc and the triangle per unit area.
#pragma once

#include "light/vec3.h"

namespace vek::light {

constexpr float pi = 3.14159265358979323846f;

// The unit disc, by Shirley and Chiu's concentric map (squares onto rings, so
// strata keep their shape). Density 1 / pi.
Vec2 sample_disc(Vec2 u);
constexpr float disc_pdf = 1 / pi;

// The hemisphere about +z with density cos(theta) / pi: the concentric disc
// lifted onto the hemisphere.
Vec3 sample_cosine_hemisphere(Vec2 u);
float cosine_hemisphere_pdf(Vec3 w);

// The whole sphere, uniformly. Density 1 / (4 pi).
Vec3 sample_sphere(Vec2 u);
constexpr float sphere_pdf = 1 / (4 * pi);

// The cone about +z of directions with cos(theta) >= cos_max, uniformly.
// cos_max is taken in [-1, 1]; at 1 the cone is the +z direction alone.
Vec3 sample_cone(Vec2 u, float cos_max);
float cone_pdf(float cos_max);

// A triangle, uniformly: barycentric weights (b0, b1, b2) of its corners
// (b0 = 1 - sqrt(u.x), b1 = u.y sqrt(u.x)). Density 1 / area.
Vec3 sample_triangle(Vec2 u);
Vec3 triangle_point(Vec3 barycentric, Vec3 p0, Vec3 p1, Vec3 p2);
float triangle_pdf(Vec3 p0, Vec3 p1, Vec3 p2);

// The power heuristic (exponent 2) of a sample drawn by strategy f, taking
// nf samples of density f_pdf, against strategy g with ng samples of
// density g_pdf: (nf f)^2 / ((nf f)^2 + (ng g)^2). An infinite f_pdf (a
// delta) weighs 1, a zero f_pdf 0.
float power_heuristic(int nf, float f_pdf, int ng, float g_pdf);
inline float power_heuristic(float f_pdf, float g_pdf) { return power_heuristic(1, f_pdf, 1, g_pdf); }

}  // namespace vek::light
