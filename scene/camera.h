// Camera rays: where the ray through a point of the film starts and goes.
// The film spans [0, width] x [0, height], x to the right, y downwards (row 0
// at the top); the image's vertical extent is the field of view
// (perspective) or width / aspect (orthographic).
#pragma once

#include "scene/ray_caster.h"
#include "scene/scene.h"

namespace vek::scene {

class CameraRays {
public:
    CameraRays(const Camera &camera, int width, int height);
    Ray ray(double x, double y) const;

private:
    bool orthographic_;
    double position_[3], forward_[3], right_[3], up_[3];
    double half_width_, half_height_;  // at unit distance (perspective) or in world units (orthographic)
    double width_, height_;
};

}  // namespace vek::scene
