// Light from every direction: an environment given as a latitude-longitude
// image of scene-linear RGB radiance, turned about the vertical axis and scaled
// by an intensity, looked up by direction and importance sampled by luminance.
//
// The mapping, +y up: a pixel's column gives u in [0, 1) from left to right,
// its row v in [0, 1) from top to bottom, and the direction of (u, v) is
//     theta = pi v            (the angle from +y: v = 0 is straight up,
//                              v = 1/2 the horizon, v = 1 straight down)
//     phi   = 2 pi (u - 1/2)
//     d     = (sin theta sin phi, cos theta, -sin theta cos phi).
// So the image's middle column (u = 1/2) lies along -z, in front of a camera
// that looks down -z, and u grows turning towards +x (to that camera's right):
// u = 3/4 is +x, u = 0 and 1 are +z, u = 1/4 is -x. Seen from inside, the
// picture is not mirrored.
//
// A rotation of r degrees turns the environment right-handedly about +y
// (counter-clockwise seen from above): what lay along -z moves towards -x.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "light/distribution.h"
#include "light/light_vec.h"

namespace vek::light {

// Bounds checked before any pixel is allocated.
constexpr int max_environment_side = 16384;
constexpr long long max_environment_pixels = 1ll << 25;  // 8192 x 4096
constexpr long long max_environment_file_bytes = 1ll << 30;

// A fault in an environment's file or settings; the message names the file.
class EnvironmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RGB radiance, three floats a pixel, row 0 at the top (v = 0, +y).
struct LatLongImage {
    int width = 0, height = 0;
    std::vector<float> rgb;
};

// Reads an EXR file's R, G and B channels. A missing or unreadable file, one
// without R, G or B, one larger than the bounds, or a pixel that is not finite
// or is negative throws EnvironmentError naming the file (and the pixel).
LatLongImage read_environment_exr(const std::string &path);

// The direction of (u, v) in the image's own frame, and back (a direction of
// any length; u in [0, 1), v in [0, 1]).
LightVec direction_of_uv(double u, double v);
void uv_of_direction(LightVec d, double &u, double &v);

struct EnvironmentSample {
    LightVec direction;  // unit, towards the environment
    LightVec radiance;
    float pdf = 0;       // in solid angle; 0: no sample (nothing to draw)
};

class Environment {
public:
    // `name` is what messages name (the file). Throws EnvironmentError for an
    // empty image, a pixel that is not finite or is negative, or a rotation or
    // intensity that is not finite (or an intensity below 0).
    Environment(LatLongImage image, double rotation_degrees, float intensity, const std::string &name);

    // Radiance arriving from the unit direction `d` (bilinear between pixel
    // centres, wrapping around in u, held at the poles).
    LightVec radiance(LightVec d) const;
    // A direction drawn in proportion to the luminance of the image's pixels
    // (each pixel's mean as the bilinear lookup spreads it, so every direction
    // with light can be drawn) times sin(theta), so with a density in solid
    // angle that follows the luminance; its radiance and pdf. u1 picks across,
    // u2 down.
    EnvironmentSample sample(float u1, float u2) const;
    // The density in solid angle with which sample() draws the unit direction d.
    float pdf(LightVec d) const;
    // Nothing but black: sample() gives pdf 0.
    bool black() const { return distribution_.integral() <= 0; }

private:
    LightVec to_image(LightVec world) const;
    LightVec to_world(LightVec image) const;
    LightVec texel(int x, int y) const;

    LatLongImage image_;
    double cos_rotation_ = 1, sin_rotation_ = 0;
    float intensity_ = 1;
    Distribution2D distribution_;
};

}  // namespace vek::light
