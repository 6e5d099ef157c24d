// The built-in studio: an environment made in code, with no file to fetch,
// that lights a look the way a photographer's studio would: a floor, a soft
// sky and three soft boxes. It is what the shader ball is lit by unless a
// scene names another environment.
//
// Everything is in the environment's own frame (+y up, a camera looking down
// -z towards the ball; see light/environment.h for the mapping):
// - the backdrop: a floor of radiance 0.12 below the horizon, blending over
//   8 degrees into a horizon of 0.75 and then, linearly in the height of the
//   direction, to a slightly cool zenith of (0.55, 0.57, 0.60);
// - key: a warm box, radiance 8, front-left of the ball (azimuth -135 degrees,
//   elevation 35), about 40 x 30 degrees;
// - fill: a cool, dim box, radiance 1.5, front-right (azimuth 120, elevation
//   10), about 60 x 40 degrees;
// - rim: a narrow upright strip, radiance 6, behind the ball on the right
//   (azimuth 20, elevation 40), about 16 x 60 degrees.
// Azimuth is measured from -z turning towards +x, as u grows in the image. A
// box is a rectangle facing the ball, seen in its own plane, its edges soft
// over a few degrees (a smooth step), laid over the backdrop.
//
// The image is 512 x 256 pixels and made with nothing but +, -, *, / and
// square roots (its sines and cosines are polynomials), each correctly rounded
// in double: it has the same bits on every machine.
#pragma once

#include "light/environment.h"

namespace vek::light {

constexpr int studio_width = 512;
constexpr int studio_height = 256;

// The studio's latitude-longitude image.
LatLongImage studio_image();

// The studio as an environment, turned and scaled like one read from a file.
Environment studio_environment(double rotation_degrees = 0, float intensity = 1);

}  // namespace vek::light
