// The turntable: the camera's orbit at quarter turns (exact) and between,
// an instance's turn, and the frame count's checks.
#include "anim/turntable.h"

#include <cmath>

#include <gtest/gtest.h>

#include "anim/frames.h"

namespace vek::anim {
namespace {

void expect_exact(const Vec3 &v, const Vec3 &expected, const char *what) {
    EXPECT_EQ(v.x, expected.x) << what;
    EXPECT_EQ(v.y, expected.y) << what;
    EXPECT_EQ(v.z, expected.z) << what;
}

TEST(Turntable, CameraOrbitAtQuarterTurns) {
    // Eight frames from frame 1 about a target off the origin, up +y given at
    // twice unit length: a camera 5 in front (+z) goes to +x at a quarter
    // turn (the host's sense of rotation about y), behind at a half.
    const Turntable tt{1, 8};
    const Vec3 target{1, 2, 3}, start{1, 2, 8}, up{0, 2, 0};
    const struct {
        double frame;
        Vec3 expected;
        const char *what;
    } cases[] = {
        {1, {1, 2, 8}, "first frame"},
        {3, {6, 2, 3}, "quarter turn"},
        {5, {1, 2, -2}, "half turn"},
        {7, {-4, 2, 3}, "three quarters"},
        {9, {1, 2, 8}, "a whole turn: the frame after the last"},
        {-1, {-4, 2, 3}, "before the first frame: a quarter turn back"},
        {17, {1, 2, 8}, "two whole turns"},
    };
    for (const auto &c : cases) expect_exact(orbit_position(start, target, up, tt, c.frame), c.expected, c.what);

    // About +x a quarter turn carries +z to -y.
    expect_exact(orbit_position({0, 0, 5}, {0, 0, 0}, {1, 0, 0}, tt, 3), {0, -5, 0}, "about x");
}

TEST(Turntable, CameraOrbitBetweenQuarterTurns) {
    // An eighth of a turn: 5 * sin 45 degrees to the side, the height kept,
    // the distance to the target kept; the last frame is one step short of
    // the first.
    const Turntable tt{1, 8};
    const Vec3 eighth = orbit_position({0, 1, 5}, {0, 0, 0}, {0, 1, 0}, tt, 2);
    const double side = 5 * std::sqrt(0.5);
    EXPECT_NEAR(eighth.x, side, 1e-12);
    EXPECT_EQ(eighth.y, 1);
    EXPECT_NEAR(eighth.z, side, 1e-12);
    const Vec3 last = orbit_position({0, 1, 5}, {0, 0, 0}, {0, 1, 0}, tt, 8);
    EXPECT_NEAR(last.x, -side, 1e-12);
    EXPECT_NEAR(last.z, side, 1e-12);
    EXPECT_NEAR(std::hypot(last.x, last.z), 5, 1e-12);
}

TEST(Turntable, InstanceTurn) {
    const Turntable tt{1, 120};
    EXPECT_EQ(turn_degrees(tt, 1), 0);
    EXPECT_EQ(turn_degrees(tt, 31), 90);
    EXPECT_EQ(turn_degrees(tt, 61), 180);
    EXPECT_EQ(turn_degrees(tt, 120), 357);  // the last frame, one step short of 360
    EXPECT_EQ(turn_degrees(tt, 121), 360);
    EXPECT_EQ(turn_degrees(tt, 241), 720);
}

TEST(Turntable, FrameCountChecks) {
    EXPECT_EQ(turntable(120, 5, "f").frames, 120);
    EXPECT_EQ(turntable(120, 5, "f").first, 5);
    EXPECT_EQ(turntable(1, 0, "f").frames, 1);
    for (const double bad : {0.0, -4.0, 2.5, std::nan(""), double(max_frame) + 2}) {
        try {
            turntable(bad, 1, "shot.json: field \"turntable\"");
            ADD_FAILURE() << bad << " frames accepted";
        } catch (const AnimError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("shot.json: field \"turntable\": ", 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace vek::anim
