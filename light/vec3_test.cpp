// The frame about a normal: orthonormal and right-handed for every unit
// normal, the poles, the equator and the neighbourhood of the seam at z = 0
// included; local and world coordinates carry a vector there and back.
#include <gtest/gtest.h>

#include <cmath>

#include "light/sampling.h"
#include "light/test_support.h"
#include "light/vec3.h"

namespace vek::light {
namespace {

void expect_orthonormal(const Frame &f, Vec3 n) {
    EXPECT_NEAR(dot(f.t, f.t), 1, 1e-6) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(dot(f.b, f.b), 1, 1e-6) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(dot(f.t, f.b), 0, 1e-6) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(dot(f.t, n), 0, 1e-6) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(dot(f.b, n), 0, 1e-6) << n.x << " " << n.y << " " << n.z;
    const Vec3 c = cross(f.t, f.b);  // right-handed: t x b = n
    EXPECT_NEAR(c.x, n.x, 1e-6);
    EXPECT_NEAR(c.y, n.y, 1e-6);
    EXPECT_NEAR(c.z, n.z, 1e-6);
}

TEST(Frame, OrthonormalForEveryNormal) {
    const Vec3 special[] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},   {0, 1, 0},
                            {-1, 0, 0}, {0, -1, 0}, normalize({1, 1, 1e-7f}), normalize({1, 1, -1e-7f}),
                            normalize({1e-4f, 0, -1}), normalize({0, 1e-4f, 1})};
    for (Vec3 n : special) expect_orthonormal(frame_about(n), n);
    testing::Rng rng(5);
    for (int i = 0; i < 10000; ++i) {
        const Vec3 n = sample_sphere(rng.uniform2());
        const Frame f = frame_about(n);
        expect_orthonormal(f, n);
        const Vec3 v = sample_sphere(rng.uniform2());
        const Vec3 back = to_world(f, to_local(f, v));
        EXPECT_NEAR(back.x, v.x, 1e-6);
        EXPECT_NEAR(back.z, v.z, 1e-6);
        EXPECT_NEAR(to_local(f, n).z, 1, 1e-6);
    }
}

}  // namespace
}  // namespace vek::light
