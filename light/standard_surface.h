// The standard surface: a physically based reflection model as plain records
// and free functions, in the local shading frame (normal +z, wo towards the
// viewer, wi towards the light, both of unit length). It reflects only: light
// below the surface (wo.z <= 0 or wi.z <= 0) is neither reflected nor
// transmitted; what opacity lets through is the renderer's to trace.
//
// Layers, from the top:
//
//   coat      A clear dielectric of index 1.5 with GGX roughness
//             coat_roughness, weighted by `coat`: f_coat = coat F(1.5) D G2 /
//             (4 cos_o cos_i). It reflects coat * Ec(wo) of the light (Ec its
//             directional albedo); the rest, 1 - coat * Ec(wo), reaches the
//             base, which is scaled by it ("albedo scaling" by the viewing
//             direction). That keeps energy exactly (a white base under any
//             coat reflects everything) but is not reciprocal when coat > 0.
//
//   base      metalness * metal + (1 - metalness) * dielectric.
//
//   metal     GGX of roughness specular_roughness with Schlick's Fresnel,
//             its reflectance at normal incidence the base colour (no edge
//             tint), plus the light a rough metal reflects after more than one
//             bounce between its microfacets, which single scattering loses:
//             F_ms (1 - E(wo)) (1 - E(wi)) / (pi (1 - E_avg)), E the
//             directional albedo of white GGX, E_avg its cosine-weighted mean,
//             F_ms = F_avg^2 E_avg / (1 - F_avg (1 - E_avg)), F_avg Schlick's
//             mean reflectance. A white metal reflects everything at every
//             roughness (to the tables' precision, about 1e-3); single
//             scattering alone would reflect on average 99 % at roughness
//             0.25, 88 % at 0.5, 66 % at 0.75 and 41 % at 1.
//
//   dielectric  A GGX specular of the same roughness with the exact Fresnel of
//             index specular_ior, weighted by `specular`, over a Lambertian
//             diffuse of colour base_color weighted by what the specular does
//             not reflect, in the reciprocal form
//             base_color (1 - Es(wo)) (1 - Es(wi)) / (pi (1 - Es_avg)),
//             Es = specular * the specular's directional albedo. The diffuse
//             lobe then reflects exactly base_color (1 - Es(wo)), so a white
//             dielectric reflects everything. The specular is single
//             scattering: what its rough microfacets would scatter further
//             goes to the diffuse lobe. Over a black base that light is lost,
//             but light reflected by two dielectric microfacets is the square
//             of a Fresnel share (about 0.09 on average at index 1.5), so the
//             loss stays a fraction of a per cent. At index 1.5 the specular
//             reflects on average 9.2 % of the light at roughness 0, 8.4 % at
//             0.25, 5.9 % at 0.5, 3.7 % at 0.75 and 2.1 % at 1.
//
// Directional albedos come from the constant tables of albedo_tables.h.
//
// Inputs, their ranges and what happens outside them (every input is clamped
// by `clamped`, a value that is not a number counts as the range's lower end):
//   base_color          [0, 1] per channel: diffuse colour; a metal's
//                       reflectance at normal incidence
//   metalness           [0, 1]: blend of dielectric (0) and metal (1)
//   specular            [0, 1]: weight of the dielectric specular (0 gives a
//                       pure Lambertian surface)
//   specular_roughness  [0, 1]: GGX alpha = roughness^2, at least 1e-3
//                       (microfacet.h); shared by the metal and the specular
//   specular_ior        [1, 3]: index of refraction of the dielectric (1: no
//                       specular; below 1.1 the specular keeps the angular
//                       shape of 1.1, scaled down, see albedo_tables.h)
//   coat                [0, 1]: weight of the clear coat
//   coat_roughness      [0, 1]: the coat's roughness, mapped like the other
//   emission            >= 0 per channel: radiance the surface emits, added by
//                       the renderer on top of what it reflects (the coat does
//                       not dim it)
//   opacity             [0, 1] per channel: how much of the surface is there;
//                       the renderer lets 1 - opacity pass
//
// Sampling: `sample` picks one of three strategies by the estimated weight of
// what it serves (the coat lobe by visible normals of the coat; the metal and
// dielectric specular by visible normals of the base roughness; the diffuse
// and the metal's multiple scattering by the cosine), and reports the density
// of the mixture, so pdf() and evaluate().pdf are that of `sample` whichever
// strategy drew the direction.
#pragma once

#include "light/vec3.h"

namespace vek::light {

struct SurfaceInputs {
    Colour base_color{0.8f, 0.8f, 0.8f};
    float metalness = 0;
    float specular = 1;
    float specular_roughness = 0.2f;
    float specular_ior = 1.5f;
    float coat = 0;
    float coat_roughness = 0.1f;
    Colour emission{0, 0, 0};
    Colour opacity{1, 1, 1};
};

// The inputs mapped into their ranges (see above).
SurfaceInputs clamped(const SurfaceInputs &inputs);

// The BSDF for one pair of directions, split for the AOVs: `diffuse` the
// Lambertian lobe, `specular` everything else (coat, dielectric specular,
// metal). `pdf` is the density per unit solid angle with which `sample` draws
// wi from wo.
struct BsdfValue {
    Colour diffuse, specular;
    float pdf = 0;
};
inline Colour total(const BsdfValue &v) { return v.diffuse + v.specular; }

BsdfValue evaluate(const SurfaceInputs &inputs, Vec3 wo, Vec3 wi);
float pdf(const SurfaceInputs &inputs, Vec3 wo, Vec3 wi);

// A drawn direction with the BSDF there. No direction (pdf 0) when wo is
// below the surface, the surface reflects nothing, or the reflection about the
// drawn microfacet points below the surface.
struct BsdfSample {
    Vec3 wi;
    BsdfValue value;
    bool valid() const { return value.pdf > 0; }
    // f cos / pdf: the factor by which the path's throughput is multiplied.
    Colour weight() const { return valid() ? total(value) * (wi.z / value.pdf) : Colour{}; }
};

// `u` in [0, 1)^2: u.x picks the strategy and, stretched back onto [0, 1),
// serves with u.y to draw the direction.
BsdfSample sample(const SurfaceInputs &inputs, Vec3 wo, Vec2 u);

// The directional albedo: the integral of f cos over the hemisphere of wi
// for the given wo (the albedo AOV), from the tables.
Colour albedo(const SurfaceInputs &inputs, Vec3 wo);

}  // namespace vek::light
