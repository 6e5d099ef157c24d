// The camera's frame, built once in double: forward towards the look-at point,
// right = forward x up, up made square to both.
#include "scene/camera.h"

#include <cmath>

namespace vek::scene {

namespace {

constexpr double degrees_to_radians = 3.141592653589793238463 / 180;

void normalise(double (&v)[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double &c : v) c /= l;
}

void cross(const double (&a)[3], const double (&b)[3], double (&out)[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

CameraRays::CameraRays(const Camera &c, int width, int height)
    : orthographic_(c.projection == Camera::Projection::orthographic), width_(width), height_(height) {
    position_[0] = c.position.x, position_[1] = c.position.y, position_[2] = c.position.z;
    forward_[0] = double(c.look_at.x) - c.position.x;
    forward_[1] = double(c.look_at.y) - c.position.y;
    forward_[2] = double(c.look_at.z) - c.position.z;
    normalise(forward_);
    const double up[3] = {c.up.x, c.up.y, c.up.z};
    cross(forward_, up, right_);
    normalise(right_);
    cross(right_, forward_, up_);
    const double aspect = double(width) / height;
    if (orthographic_) {
        half_width_ = c.width / 2.0;
        half_height_ = half_width_ / aspect;
    } else {
        half_height_ = std::tan(c.fov_degrees * degrees_to_radians / 2);
        half_width_ = half_height_ * aspect;
    }
}

Ray CameraRays::ray(double x, double y) const {
    const double sx = (2 * x / width_ - 1) * half_width_;
    const double sy = (1 - 2 * y / height_) * half_height_;
    // Each component on its own and narrowed straight into the ray: gathered
    // through an array, the doubles were stored in halves and read back whole,
    // which stalled every camera ray. The same operations, the same bits.
    // base + sx * right + sy * up, summed left to right as before.
    const auto at = [&](const double *base, int i) { return float(base[i] + sx * right_[i] + sy * up_[i]); };
    Ray r;
    if (orthographic_) {
        r.origin = {at(position_, 0), at(position_, 1), at(position_, 2)};
        r.direction = {float(forward_[0]), float(forward_[1]), float(forward_[2])};
    } else {
        r.origin = {float(position_[0]), float(position_[1]), float(position_[2])};
        r.direction = {at(forward_, 0), at(forward_, 1), at(forward_, 2)};
    }
    return r;
}

}  // namespace vek::scene
