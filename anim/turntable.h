// The built-in turntable: one whole turn over N frames, of the camera about
// its target or of an instance about its own axis.
//
// Frame `first` is the start and frame first + N - 1 the last, one step short
// of the start again, so that the frames loop without showing one pose twice.
// The angle at a frame is 360 * (frame - first) / N degrees (frames outside
// first .. first + N - 1 carry on turning), counter-clockwise when looking
// from the axis's tip towards the target: the sense of the host's rotations,
// so an orbit about +y carries a camera on +z to +x at a quarter turn, as a
// rotation of 90 degrees about y carries an instance's +z.
#pragma once

#include <string>

#include "anim/keyframes.h"

namespace vek::anim {

struct Turntable {
    int first = 0;   // the file's first frame
    int frames = 1;  // N: one whole turn over this many frames
};

// The turntable of `frames` frames (as read: a whole number in 1 .. max_frame + 1)
// from `first`; `where` names the field in the message.
Turntable turntable(double frames, int first, const std::string &where);

// 360 * (frame - first) / frames: an instance's turn, added to its rotation
// about its axis. Not reduced: the numbers go on past 360 like any rotation.
double turn_degrees(const Turntable &turntable, double frame);

// Where a camera starting at `position` stands at `frame` when it orbits
// `target` about `axis` (the camera's up; not zero). The angle is reduced to
// a fraction of a turn in [0, 1), each quarter of a turn is exact (cosine and
// sine 0 and +-1), any other angle uses the library's cos and sin in double;
// with v = position - target, k the unit axis and p = k (k . v) the part of v
// along it, the position is target + (p + (v - p) cos a + (k x v) sin a):
// the height along the axis is kept.
Vec3 orbit_position(const Vec3 &position, const Vec3 &target, const Vec3 &axis, const Turntable &turntable,
                    double frame);

}  // namespace vek::anim
