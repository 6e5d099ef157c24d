// The host functions as a plug-in reaches them, called here directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

#include "host/host_functions.h"
#include "host/query_codes.h"
#include "stand_in_host/matrix.h"
#include "stand_in_host/network.h"
#include "tests/support/bits.h"

using namespace vek::host;
using vek::test::same_bits;

namespace {

miVector times(miVector p, const float *m) {
    miVector out;
    mi_point_transform(&out, &p, const_cast<float *>(m));
    return out;
}

TEST(MatrixServices, IdentRotateAndProd) {
    float m[16];
    for (float &f : m) f = 7.0f;
    mi_matrix_ident(m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    // Sense: a quarter turn about z carries x to y, about x carries y to z,
    // about y carries z to x.
    struct Case { float x, y, z; miVector in, out; };
    const float q = 1.5707963267948966f;
    const Case cases[] = {{0, 0, q, {1, 0, 0}, {0, 1, 0}},
                          {q, 0, 0, {0, 1, 0}, {0, 0, 1}},
                          {0, q, 0, {0, 0, 1}, {1, 0, 0}},
                          // Order: about x first, then y: x stays x, then turns to -z.
                          {q, q, 0, {1, 0, 0}, {0, 0, -1}},
                          // Negative angles turn the other way.
                          {0, 0, -q, {1, 0, 0}, {0, -1, 0}},
                          {-q, 0, 0, {0, 1, 0}, {0, 0, -1}},
                          {0, -q, 0, {0, 0, 1}, {-1, 0, 0}}};
    for (const auto &c : cases) {
        mi_matrix_rotate(m, c.x, c.y, c.z);
        EXPECT_EQ(m[12], 0.0f);
        EXPECT_EQ(m[13], 0.0f);
        EXPECT_EQ(m[14], 0.0f);
        const miVector r = times(c.in, m);
        EXPECT_NEAR(r.x, c.out.x, 1e-6);
        EXPECT_NEAR(r.y, c.out.y, 1e-6);
        EXPECT_NEAR(r.z, c.out.z, 1e-6);
    }

    // The shader's idiom: identity holding a point in 12..14, times a rotation,
    // gives the rotated point there; the result may be the first factor.
    float a[16], rot[16];
    mi_matrix_ident(a);
    a[12] = 2;
    a[13] = 0;
    a[14] = 5;
    mi_matrix_rotate(rot, 0, 0, q);
    mi_matrix_prod(a, a, rot);
    EXPECT_NEAR(a[12], 0.0f, 1e-6);
    EXPECT_NEAR(a[13], 2.0f, 1e-6);
    EXPECT_EQ(a[14], 5.0f);
}

TEST(MatrixServices, PointTransformInPlaceWithTranslation) {
    float m[16];
    matrix_from_trs(m, {1, 2, 3}, {0, 0, 90}, {2, 2, 2});
    miVector p = {1, 0, 0};
    mi_point_transform(&p, &p, m);  // output may be the input
    EXPECT_NEAR(p.x, 1.0f, 1e-6);
    EXPECT_NEAR(p.y, 4.0f, 1e-6);
    EXPECT_NEAR(p.z, 3.0f, 1e-6);
}

// Bit for bit, except that which of two NaNs meeting in a sum comes out (and
// so a NaN's sign) is the compiled code's choice of operand order, not a
// property of the arithmetic: a NaN element only has to be a NaN either way.
::testing::AssertionResult same_numbers(const float *x, const float *y, int n = 16) {
    for (int i = 0; i < n; ++i) {
        if (std::isnan(x[i]) && std::isnan(y[i])) continue;
        if (std::memcmp(x + i, y + i, 4) != 0)
            return ::testing::AssertionFailure() << "element " << i << ": " << x[i] << " against " << y[i];
    }
    return ::testing::AssertionSuccess();
}

TEST(MatrixServices, ProductAndPointsGiveTheSameBitsEitherWay) {
    // Random factors, with signed zeros, infinities, NaN and subnormals mixed
    // in, and the result written over either factor.
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, INFINITY, -INFINITY, NAN, 1e-45f, 3.4e38f};
    auto fill = [&](float *m) {
        for (int i = 0; i < 16; ++i) m[i] = rng() % 4 == 0 ? special[rng() % 9] : value(rng);
    };
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        float a[16], b[16], plain[16], wide[16], both[16];
        fill(a);
        fill(b);
        detail::matrix_prod_plain(plain, a, b);
        if (detail::matrix_prod_wide(wide, a, b)) {
            ASSERT_TRUE(same_numbers(plain, wide)) << "round " << round;
            ++compared;
        }
        std::memcpy(both, a, sizeof both);
        matrix_prod(both, both, b);
        ASSERT_TRUE(same_numbers(plain, both)) << "result over a, round " << round;
        std::memcpy(both, b, sizeof both);
        matrix_prod(both, a, both);
        ASSERT_TRUE(same_numbers(plain, both)) << "result over b, round " << round;
    }
    if (compared == 0) std::cout << "(no 256-bit product on this processor: the plain one was compared alone)\n";

    // Points through a matrix the same two ways, in place too.
    for (int round = 0; round < 20000; ++round) {
        float m[16], p[16];
        fill(m);
        fill(p);  // its first three as the point
        const miVector in = {p[0], p[1], p[2]};
        miVector plain, wide, same = in;
        detail::point_transform_plain(&plain, &in, m);
        if (detail::point_transform_wide(&wide, &in, m)) {
            ASSERT_TRUE(same_numbers(&plain.x, &wide.x, 3)) << "point, round " << round;
        }
        point_transform(&same, &same, m);
        ASSERT_TRUE(same_numbers(&plain.x, &same.x, 3)) << "point in place, round " << round;
    }
}

// Inside a render the rotation is kept in the thread's shading context: the
// matrix handed out must still be the one of the angles asked for, whichever
// angle changed and when the angles come back, from a context's first call on.
TEST(MatrixServices, RotationKeptInAShadingContextFollowsTheAngles) {
    auto net = Network::load_text(R"({"nodes": {"p": {"shader": "Vek_Test_Probe"}}})", "test.json",
                                  LoadOptions{{VEK_PLUGIN_DIR, VEK_PROBE_DIR}, {}, ""});
    ShadingContext context(*net);
    float channels[17];
    context.shade({0, 0, 0}, 0, 0, channels);  // this thread's context from here on
    struct Angles { float x, y, z; };
    const Angles steps[] = {{0, 0, 0},        {0.3f, 0.5f, 0.7f},   {0.3f, 0.5f, 0.7f},  {0.3f, 0.5f, -0.7f},
                            {0.3f, -0.5f, -0.7f}, {-0.3f, -0.5f, -0.7f}, {0.3f, 0.5f, 0.7f}, {0, 0, 0},
                            {0.3f, 0.5f, 0.7f}};
    for (const auto &a : steps) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        float kept[16], built[16];
        mi_matrix_rotate(kept, a.x, a.y, a.z);
        matrix_rotate(built, a.x, a.y, a.z);
        EXPECT_TRUE(same_numbers(built, kept));
    }
}

TEST(Queries, AnswerNothingOutsideAShadingContext) {
    const float *matrix = nullptr;
    EXPECT_EQ(mi_query(vek::query_local_to_world, nullptr, 1, &matrix), 0);
    EXPECT_EQ(matrix, nullptr);
}

}  // namespace
