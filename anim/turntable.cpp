// The turntable's angle at a frame and the camera's orbit position.
#include "anim/turntable.h"

#include <cmath>

#include "anim/frames.h"
#include "anim/track_check.h"

namespace vek::anim {
namespace {

// Checks a turntable's frame count, gives an instance's unreduced turn in degrees at a frame, and
// places an orbiting camera. orbit_position reduces the frame to a fraction of a turn in [0, 1),
// takes cosine and sine from turn_cos_sin (exact at quarter turns), and rotates the camera's
// offset from the target about the unit axis.
constexpr double degrees_per_turn = 360;
constexpr double two_pi = 6.283185307179586476925286766559;
constexpr int quarters_per_turn = 4;

// Cosine and sine of a fraction of a turn in [0, 1), exact at quarter turns.
void turn_cos_sin(double turns, double &c, double &s) {
    const double quarters = turns * quarters_per_turn;
    // A whole number of quarters uses the table: turns 0.25 gives quarters 1, cosine 0 and sine 1
    // exactly, where std::cos of pi / 2 is slightly off zero.
    if (quarters == std::floor(quarters)) {
        static constexpr double cosines[quarters_per_turn] = {1, 0, -1, 0};
        static constexpr double sines[quarters_per_turn] = {0, 1, 0, -1};
        c = cosines[int(quarters)];
        s = sines[int(quarters)];
        return;
    }
    const double angle = turns * two_pi;
    c = std::cos(angle);
    s = std::sin(angle);
}

}  // namespace

Turntable turntable(double frames, int first, const std::string &where) {
    // All checks run before the int cast, so NaN, infinities and out-of-range counts never reach
    // it.
    if (!std::isfinite(frames) || frames != std::floor(frames) || frames < 1 || frames > double(max_frame) + 1)
        throw AnimError(where + ": " + frame_text(frames) + " frames is not a whole number in 1-" +
                        std::to_string(max_frame + 1));
    return {first, int(frames)};
}

double turn_degrees(const Turntable &turntable, double frame) {
    return degrees_per_turn * (frame - turntable.first) / turntable.frames;
}

Vec3 orbit_position(const Vec3 &position, const Vec3 &target, const Vec3 &axis, const Turntable &turntable,
                    double frame) {
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // Written as !(length > 0) so a NaN length also returns the camera unmoved.
    if (!(length > 0)) return position;
    const Vec3 k{axis.x / length, axis.y / length, axis.z / length};
    const Vec3 v{position.x - target.x, position.y - target.y, position.z - target.z};
    // Frame -1 with first 1 and 8 frames: fmod(-0.25, 1) is -0.25, plus 1 gives 0.75.
    double turns = std::fmod((frame - turntable.first) / turntable.frames, 1.0);
    if (turns < 0) turns += 1;
    if (turns >= 1) turns = 0;  // a tiny negative fraction rounded up to a whole turn
    double c, s;
    turn_cos_sin(turns, c, s);
    const double along = k.x * v.x + k.y * v.y + k.z * v.z;
    const Vec3 parallel{k.x * along, k.y * along, k.z * along};
    const Vec3 across{v.x - parallel.x, v.y - parallel.y, v.z - parallel.z};
    const Vec3 kxv{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    return {target.x + (parallel.x + across.x * c + kxv.x * s), target.y + (parallel.y + across.y * c + kxv.y * s),
            target.z + (parallel.z + across.z * c + kxv.z * s)};
}

}  // namespace vek::anim
