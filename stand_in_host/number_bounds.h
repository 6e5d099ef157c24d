// The bounds every number of a network, a scene or a declaration is held to,
// judged on the float it is stored in (a number a float cannot hold becomes
// infinite or zero there, and is refused as such).
//
// Shader parameter values need only be finite. What reaches the ray caster is
// held tighter, so that no ray, in world space or in any instance's object
// space, leaves the range the ray caster takes (about 1.8e18 a component): a
// point of the world lies within 1e6 * 1e5 * sqrt(3) + 1e6 (a mesh's corner,
// scaled, rotated and moved), about 1.7e11, and an instance's inverse scale
// multiplies that by at most 1e5 * sqrt(3): 3e16, sixty times inside. Sizes
// and scales have a least value too, so that nothing vanishes into a matrix
// that cannot be inverted. docs/scene-format.md lists the bounds for users.
#pragma once

#include <cfloat>
#include <cstddef>
#include <string>

#include "host/mi_types.h"

namespace vek::host {

// What a number may be as a float: within [low, high], or, with `magnitude`,
// its absolute value within them (either sign). The bounds are floats too, so
// a file may give a bound itself (1e-5 is a little less as a float).
struct NumberBounds {
    float low, high;
    bool magnitude;
    const char *text;  // the bounds as a message states them
};

// A shader's parameter value: any number a float holds.
inline constexpr NumberBounds finite_number{-FLT_MAX, FLT_MAX, false, "within a float's range (+-3.4e38)"};
// Points and translations: a camera's position and look-at point, a point
// light's position, an instance's translation, a mesh's vertices and texture
// coordinates, a swatch rectangle's corners; and a direction's components.
inline constexpr NumberBounds coordinate_bounds{-1e6f, 1e6f, false, "from -1e6 to 1e6"};
// A radius, a box's size, a camera's width.
inline constexpr NumberBounds size_bounds{1e-5f, 1e5f, false, "from 1e-5 to 1e5"};
// An instance's scale on each axis; a negative one mirrors.
inline constexpr NumberBounds scale_bounds{1e-5f, 1e5f, true, "from 1e-5 to 1e5 in size (either sign)"};
// Rotations in degrees: a float holds every whole degree up to here.
inline constexpr NumberBounds angle_bounds{-1e7f, 1e7f, false, "from -1e7 to 1e7 degrees"};
// A perspective camera's vertical field of view in degrees (and below 180).
inline constexpr NumberBounds fov_bounds{1e-3f, 180, false, "from 1e-3 to below 180 degrees"};
// Colours of lights, the background and the ambient light, and a light's
// intensity: a colour times an intensity, summed over every light, stays
// far inside a float.
inline constexpr NumberBounds radiance_bounds{-1e15f, 1e15f, false, "from -1e15 to 1e15"};
inline constexpr NumberBounds intensity_bounds{0, 1e15f, false, "from 0 to 1e15"};
// A swatch rectangle's width and height (|x1 - x0|, |y1 - y0|): rendered as
// a scene, its plane is scaled by half of them.
inline constexpr NumberBounds rect_side_bounds{1e-4f, 1e5f, false, "from 1e-4 to 1e5"};
// The least length of a direction (a camera's up, a distant light's
// direction) and of a mesh's normal.
inline constexpr float min_direction_length = 1e-5f;  // as messages state it: "1e-5"

bool within(float value, const NumberBounds &bounds);

// Empty when every value lies within the bounds; otherwise the problem, as
// "must be numbers from -1e6 to 1e6, got [inf, 0, 0] (too large for a float)".
std::string bounds_problem(const float *values, std::size_t count, const NumberBounds &bounds);
inline std::string bounds_problem(float value, const NumberBounds &bounds) { return bounds_problem(&value, 1, bounds); }
inline std::string bounds_problem(const miVector &v, const NumberBounds &bounds) {
    const float values[3] = {v.x, v.y, v.z};
    return bounds_problem(values, 3, bounds);
}
inline std::string bounds_problem(const miColor &c, const NumberBounds &bounds) {
    const float values[4] = {c.r, c.g, c.b, c.a};
    return bounds_problem(values, 4, bounds);
}

// A direction: components within coordinate_bounds, length at least
// min_direction_length. Empty when it is one.
std::string direction_problem(const miVector &v);

// A swatch rectangle x0, y0, x1, y1 as floats: corners within
// coordinate_bounds, width and height within rect_side_bounds.
std::string rect_problem(const double (&rect)[4]);

}  // namespace vek::host
