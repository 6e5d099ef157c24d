// Ray casting over a scene with Embree: one BVH, built once, whose instances
// are Embree instances of one prototype per object, so each instance keeps
// its own object space. Casting is read-only and may run on any number of
// threads at once.
#pragma once

#include <limits>
#include <memory>

#include "host/mi_types.h"
#include "scene/scene.h"

namespace vek::scene {

struct Ray {
    miVector origin;
    miVector direction;  // need not be of unit length; t counts in its lengths
    float t_near = 0;
    float t_far = std::numeric_limits<float>::infinity();
};

// What a ray met.
struct Hit {
    float t = 0;
    int instance = -1;      // index into Scene::instances (its tag is instance + 1)
    int object = -1;        // index into Scene::objects
    miVector point;         // world space: origin + t * direction
    miVector object_point;  // the point carried into the instance's object space by its world-to-local matrix
    miVector normal;        // world space, unit length, turned to face the ray's origin
    float u = 0, v = 0;     // the surface's texture coordinates (see Object in scene.h)
};

// Puts a hit at `world`, a point of instance `instance`'s surface: the hit's
// instance, object, world point and that point carried into the instance's
// object space by its world-to-local matrix (the bits mi_point_to_object gives
// for it). Rays and baked texels both place their hits here, so a material
// sees the same state either way.
void place_hit(const Scene &scene, int instance, const miVector &world, Hit *hit);

// The hit as a material is shaded there: the instance's tag is its index + 1.
inline host::SurfaceHit surface_hit(const Hit &hit) {
    return {hit.point, static_cast<miTag>(hit.instance + 1), hit.u, hit.v, hit.object_point};
}

class RayCaster {
public:
    // Builds the BVH; the scene must outlive the caster. Throws SceneError
    // when Embree refuses the device or the geometry.
    explicit RayCaster(const Scene &scene);
    ~RayCaster();
    RayCaster(const RayCaster &) = delete;
    RayCaster &operator=(const RayCaster &) = delete;

    // The nearest hit within [t_near, t_far]; false when there is none.
    bool intersect(const Ray &ray, Hit *hit) const;
    // Whether anything lies within [t_near, t_far] (shadow rays).
    bool occluded(const Ray &ray) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vek::scene
