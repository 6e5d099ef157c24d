// Hits against answers worked out by hand: where rays meet spheres, boxes,
// discs and planes placed by rotated and scaled instances, the point in the
// instance's object space, the world normal, the texture coordinates; misses,
// locators and shadow rays.
#include <cmath>

#include <gtest/gtest.h>

#include "scene/primitives.h"
#include "scene/ray_caster.h"
#include "stand_in_host/matrix.h"

namespace vek::scene {
namespace {

// Float error of a hit: the ray's t and a matrix's product, a few units in the
// last place of coordinates up to about 10.
constexpr float tolerance = 2e-5f;

Object shape(Object::Shape kind, float radius = 1, miVector size = {2, 2, 2}) {
    Object o;
    o.shape = kind;
    o.radius = radius;
    o.size = size;
    if (kind == Object::Shape::box) o.mesh = box_mesh(size);
    if (kind == Object::Shape::plane) o.mesh = plane_mesh();
    return o;
}

void place(Scene &s, int object, miVector translate, miVector rotate = {0, 0, 0}, miVector scale = {1, 1, 1}) {
    SceneInstance i;
    i.object = object;
    s.instances.push_back(i);
    host::Instance p;
    p.tag = static_cast<miTag>(s.placements.size() + 1);
    host::matrix_from_trs(p.local_to_world, translate, rotate, scale);
    ASSERT_TRUE(host::matrix_invert(p.world_to_local, p.local_to_world));
    s.placements.push_back(p);
}

// Instance 0: a sphere of radius 1, scaled by 2, at z = -10.
// Instance 1: a box of size 2 scaled (1, 2, 3), a quarter turn about z, at x = 10:
//   its object x axis lies along world y.
// Instance 2: a locator at the origin (no object).
// Instance 3: a disc of radius 2 at y = -20, turned to face +y.
// Instance 4: the plane scaled by 2 at z = 20, turned half round about x to face -z.
Scene test_scene() {
    Scene s;
    s.objects = {shape(Object::Shape::sphere), shape(Object::Shape::box), shape(Object::Shape::disc, 2),
                 shape(Object::Shape::plane)};
    place(s, 0, {0, 0, -10}, {0, 0, 0}, {2, 2, 2});
    place(s, 1, {10, 0, 0}, {0, 0, 90}, {1, 2, 3});
    place(s, -1, {0, 0, 0});
    place(s, 2, {0, -20, 0}, {-90, 0, 0});
    place(s, 3, {0, 0, 20}, {180, 0, 0}, {2, 2, 2});
    return s;
}

void expect_near(const miVector &got, const miVector &want, const char *what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(RayCaster, HitsMatchHandWorkedPoints) {
    const Scene scene = test_scene();
    const RayCaster caster(scene);
    struct Case {
        const char *name;
        Ray ray;
        int instance;
        float t;
        miVector point, object_point, normal;
        float u, v;  // negative: not checked
    } cases[] = {
        // Straight down -z onto the sphere's near pole: radius 2 about z = -10.
        {"sphere pole", {{0, 0, 0}, {0, 0, -1}}, 0, 8, {0, 0, -8}, {0, 0, 1}, {0, 0, 1}, 0, 0.5f},
        // Along -x at height 1: the sphere's surface at x = sqrt(4 - 1).
        {"sphere side", {{5, 1, -10}, {-1, 0, 0}}, 0, 5 - std::sqrt(3.0f), {std::sqrt(3.0f), 1, -10},
         {std::sqrt(3.0f) / 2, 0.5f, 0}, {std::sqrt(3.0f) / 2, 0.5f, 0}, 0.25f, 2.0f / 3},
        // Down -y onto the box: its object +x face (half size 1, scale 1) is at world y = 1.
        {"box top", {{10, 10, 0}, {0, -1, 0}}, 1, 9, {10, 1, 0}, {1, 0, 0}, {0, 1, 0}, -1, -1},
        // Off centre: world (10.5, 1, 2) is object (1, -0.25, 2/3) (scales 2 and 3 undone).
        {"box off centre", {{10.5f, 10, 2}, {0, -2, 0}}, 1, 4.5f, {10.5f, 1, 2}, {1, -0.25f, 2.0f / 3}, {0, 1, 0},
         -1, -1},
        // Along +x into the box's object -y face, at world x = 10 - 2.
        {"box side", {{0, 0, 0}, {1, 0, 0}}, 1, 8, {8, 0, 0}, {0, 1, 0}, {-1, 0, 0}, -1, -1},
        // Down onto the disc, 1 off its centre along world x.
        {"disc", {{1, 0, 0}, {0, -1, 0}}, 3, 20, {1, -20, 0}, {1, 0, 0}, {0, 1, 0}, 0.75f, 0.5f},
        // Along +z onto the turned plane: world (1, 1) is object (0.5, -0.5), uv (0.75, 0.25).
        {"plane", {{1, 1, 0}, {0, 0, 1}}, 4, 20, {1, 1, 20}, {0.5f, -0.5f, 0}, {0, 0, -1}, 0.75f, 0.25f},
    };
    for (const Case &c : cases) {
        Hit hit;
        ASSERT_TRUE(caster.intersect(c.ray, &hit)) << c.name;
        EXPECT_EQ(hit.instance, c.instance) << c.name;
        EXPECT_EQ(hit.object, scene.instances[c.instance].object) << c.name;
        EXPECT_NEAR(hit.t, c.t, tolerance) << c.name;
        expect_near(hit.point, c.point, c.name);
        expect_near(hit.object_point, c.object_point, c.name);
        expect_near(hit.normal, c.normal, c.name);
        if (c.u >= 0) {
            EXPECT_NEAR(hit.u, c.u, tolerance) << c.name;
            EXPECT_NEAR(hit.v, c.v, tolerance) << c.name;
        }
    }
}

// A mesh's normals and texture coordinates blend across a triangle by the
// hit's weights: corner 0 weighs 1/4, corner 1 1/4 and corner 2 1/2 at
// (0.25, 0.5) of the triangle (0, 0), (1, 0), (0, 1) in z = 0.
TEST(RayCaster, MeshNormalsAndTextureCoordinatesBlendByTheHitsWeights) {
    Scene s;
    Object o;
    o.shape = Object::Shape::mesh;
    o.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.mesh.normals = {{0.1f, 0.2f, 1}, {0.6f, -0.3f, 0.8f}, {-0.4f, 0.5f, 0.7f}};
    o.mesh.uvs = {0.1f, 0.2f, 0.9f, 0.3f, 0.4f, 0.8f};
    o.mesh.triangles = {0, 1, 2};
    s.objects.push_back(o);
    place(s, 0, {0, 0, 0});
    const RayCaster caster(s);
    Hit hit;
    ASSERT_TRUE(caster.intersect({{0.25f, 0.5f, 1}, {0, 0, -1}}, &hit));
    const float weight[3] = {0.25f, 0.25f, 0.5f};
    miVector n{0, 0, 0};
    float u = 0, v = 0;
    for (int k = 0; k < 3; ++k) {
        n = {n.x + weight[k] * o.mesh.normals[k].x, n.y + weight[k] * o.mesh.normals[k].y,
             n.z + weight[k] * o.mesh.normals[k].z};
        u += weight[k] * o.mesh.uvs[2 * k];
        v += weight[k] * o.mesh.uvs[2 * k + 1];
    }
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    expect_near(hit.normal, {n.x / length, n.y / length, n.z / length}, "normal");
    EXPECT_NEAR(hit.u, u, tolerance);
    EXPECT_NEAR(hit.v, v, tolerance);
}

TEST(RayCaster, MissesLocatorsAndShadows) {
    const Scene scene = test_scene();
    const RayCaster caster(scene);
    Hit hit;
    // Up +y from the origin: past the locator there, nothing above.
    EXPECT_FALSE(caster.intersect({{0, 0, 0}, {0, 1, 0}}, &hit));
    // The sphere lies 8 away: a ray that ends before it meets nothing.
    EXPECT_FALSE(caster.intersect({{0, 0, 0}, {0, 0, -1}, 0, 7.9f}, &hit));
    EXPECT_FALSE(caster.occluded({{0, 0, 0}, {0, 0, -1}, 0, 7.9f}));
    EXPECT_TRUE(caster.occluded({{0, 0, 0}, {0, 0, -1}, 0, 8.1f}));
    // From inside the sphere outwards: its far wall.
    ASSERT_TRUE(caster.intersect({{0, 0, -10}, {0, 0, 1}}, &hit));
    EXPECT_NEAR(hit.t, 2.0f, tolerance);
    EXPECT_NEAR(hit.normal.z, -1.0f, tolerance);  // turned towards the ray's origin
}

}  // namespace
}  // namespace vek::scene
