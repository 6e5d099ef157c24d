// Fresnel reflectance: exact for a dielectric interface given by its index of
// refraction, from either side; for a conductor, Schlick's approximation with
// the reflectance at normal incidence given directly (a metal's base colour),
// without an edge tint.
#pragma once

#include "light/vec3.h"

namespace vek::light {

// Unpolarised reflectance of the interface between two dielectrics, eta the
// index of the far side over that of the near side (1.5 for air into glass).
// cos_i is the cosine between the incident direction and the normal that
// points to the near side; a negative cos_i means the light comes from the far
// side, and the interface is seen with 1 / eta. Beyond the critical angle
// (total internal reflection) the reflectance is 1.
float fresnel_dielectric(float cos_i, float eta);

// The reflectance at normal incidence of an interface of relative index eta:
// ((eta - 1) / (eta + 1))^2.
float dielectric_f0(float eta);

// Schlick: f0 + (1 - f0) (1 - cos)^5, cos clamped to [0, 1].
Colour fresnel_schlick(Colour f0, float cos_i);
float schlick_weight(float cos_i);  // (1 - cos)^5

// The cosine-weighted hemispherical average 2 * integral of F(mu) mu dmu of
// Schlick's reflectance: f0 + (1 - f0) / 21.
Colour schlick_average(Colour f0);

}  // namespace vek::light
