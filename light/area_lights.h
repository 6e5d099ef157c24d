// Lights with a place or a direction: rectangles, discs and spheres that glow,
// distant lights with an angular size, and points. For a shading point a light
// gives a sample of the light arriving there (drawn from two uniform numbers),
// the density with which it draws a given direction, and the radiance seen
// along a ray that meets it: what a path tracer needs to sample lights and to
// weigh that against sampling the surface (multiple importance sampling).
//
// What each light's numbers mean:
// - rectangle, disc: one-sided, lighting the side their normal faces, with
//   radiance colour x intensity over their whole area; sampled uniformly by area.
// - sphere: glows outwards with radiance colour x intensity; sampled uniformly
//   in the cone it subtends from the shading point; a point inside it is not lit.
// - distant: a disc in the sky of angular diameter `angle` degrees around the
//   direction the light comes from, sampled uniformly in that cone. Its
//   intensity is the irradiance on a surface facing it, whatever its size (as
//   for today's distant lights), so widening it softens shadows without
//   changing how bright it is; an angle of 0 is a delta light.
// - point: colour x intensity is its radiant intensity, falling off with the
//   square of the distance; a delta light.
//
// Every sample is used the same way, delta or not: the light arriving is
// radiance x cos / pdf. A delta light's sample has pdf 1 and, as radiance, the
// irradiance it gives a surface facing it.
#pragma once

#include <limits>
#include <stdexcept>

#include "light/light_vec.h"

namespace vek::light {

// A light's settings out of range; the message names the setting.
class LightSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LightKind { rectangle, disc, sphere, distant, point };

struct LightSource {
    LightKind kind = LightKind::point;
    LightVec position;          // rectangle, disc, sphere: the centre; point: where it is
    LightVec normal;            // rectangle, disc: the side they light (unit)
    LightVec edge_u, edge_v;    // rectangle: its full edges, from the centre +-1/2 of each;
                                // it lights the side of edge_u x edge_v
    float radius = 0;           // disc, sphere
    float area = 0;             // rectangle, disc
    LightVec to_light;          // distant: unit, towards where the light comes from
    double cone_one_minus_cos = 0;  // distant: 1 - cos(half the angle); 0: a delta light
    LightVec radiance;          // emitted radiance; delta lights: see above
};

// Makers: each checks its settings (finite; colour and intensity not negative;
// sizes above 0; rectangle edges perpendicular; angle from 0 to below 180) and
// throws LightSourceError otherwise.
// A rectangle lights the side edge_u x edge_v points to: edges along +x then
// +z make it face -y, downwards.
LightSource make_rectangle(LightVec centre, LightVec edge_u, LightVec edge_v, LightVec colour, float intensity);
LightSource make_disc(LightVec centre, LightVec normal, float radius, LightVec colour, float intensity);
LightSource make_sphere(LightVec centre, float radius, LightVec colour, float intensity);
// `direction`: where the light travels (towards the scene), as in scene files.
LightSource make_distant(LightVec direction, float angle_degrees, LightVec colour, float intensity);
LightSource make_point(LightVec position, LightVec colour, float intensity);

constexpr float infinite_distance = std::numeric_limits<float>::infinity();

struct LightSample {
    LightVec direction;   // unit, from the shading point towards the light
    float distance = 0;   // to the point on the light; infinite_distance for a distant light
    LightVec radiance;    // arriving along direction
    float pdf = 0;        // in solid angle; 0: no sample (the point sees no light from it)
    bool delta = false;
};

// A sample of the light arriving at `point` from u1, u2 in [0, 1).
LightSample sample_light(const LightSource &light, LightVec point, float u1, float u2);

// The density in solid angle with which sample_light draws the unit direction
// `direction` from `point`; 0 for a direction that misses the light and for
// delta lights.
float light_pdf(const LightSource &light, LightVec point, LightVec direction);

struct LightHit {
    bool hit = false;
    float distance = 0;
    LightVec radiance;
};

// Whether a ray from `point` along the unit `direction` meets the light's
// lit side, how far, and the radiance it sees. Delta lights are never met.
LightHit light_seen_along(const LightSource &light, LightVec point, LightVec direction);

}  // namespace vek::light
