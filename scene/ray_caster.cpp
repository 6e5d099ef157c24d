// The Embree side of the scene: a device, one prototype scene per object with
// its one geometry, one instance geometry per placed instance (its geometry id
// the instance's index), and the hit turned into the renderer's terms.
#include "scene/ray_caster.h"

#include <cmath>
#include <cstring>
#include <string>

#include <embree3/rtcore.h>

#include "stand_in_host/matrix.h"

namespace vek::scene {

namespace {

constexpr double two_pi = 6.283185307179586476925;
constexpr double pi = 3.141592653589793238463;

// Reads the error stored for this thread on the device, so one check after a run of calls covers
// them all.
void check(RTCDevice device, const char *what) {
    const RTCError error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE)
        throw SceneError(std::string("ray casting: ") + what + " failed (Embree error " + std::to_string(error) + ")");
}

// Copies into Embree-owned buffers, one FLOAT3 per position (12-byte stride) and one UINT3 per
// triangle. The memcpy takes miVector as three packed floats and indices as 32-bit values.
RTCGeometry triangles(RTCDevice device, const Mesh &mesh) {
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                  3 * sizeof(float), mesh.positions.size()));
    auto *indices = static_cast<unsigned *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                    3 * sizeof(unsigned), mesh.triangles.size() / 3));
    // The check comes before the copies, so a failed allocation throws instead of writing through
    // the returned pointers.
    check(device, "allocating a mesh");
    std::memcpy(vertices, mesh.positions.data(), mesh.positions.size() * sizeof(miVector));
    std::memcpy(indices, mesh.triangles.data(), mesh.triangles.size() * sizeof(std::uint32_t));
    return g;
}

// The sphere and the disc are one point primitive each, met exactly.
RTCGeometry point_primitive(RTCDevice device, const Object &o) {
    const bool disc = o.shape == Object::Shape::disc;
    RTCGeometry g = rtcNewGeometry(device, disc ? RTC_GEOMETRY_TYPE_ORIENTED_DISC_POINT : RTC_GEOMETRY_TYPE_SPHERE_POINT);
    auto *vertex = static_cast<float *>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), 1));
    check(device, "allocating a primitive");
    // There is one point at the object's origin, with the radius in the fourth float. The disc
    // faces +z in the z = 0 plane, as surface() assumes.
    vertex[0] = vertex[1] = vertex[2] = 0;
    vertex[3] = o.radius;
    if (disc) {
        auto *normal = static_cast<float *>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_NORMAL, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 1));
        check(device, "allocating a primitive");
        normal[0] = normal[1] = 0;
        normal[2] = 1;
    }
    return g;
}

float dot(const miVector &a, const miVector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// The destructor releases the top scene, then the prototypes, then the device. It also runs when
// the constructor throws part way, because impl_ is already built.
struct RayCaster::Impl {
    const Scene &scene;
    RTCDevice device = nullptr;
    RTCScene top = nullptr;
    std::vector<RTCScene> prototypes;  // one per object

    explicit Impl(const Scene &s) : scene(s) {}
    ~Impl() {
        if (top) rtcReleaseScene(top);
        for (RTCScene p : prototypes)
            if (p) rtcReleaseScene(p);
        if (device) rtcReleaseDevice(device);
    }

    // The object-space normal and texture coordinates at a hit of an object.
    void surface(const Object &o, unsigned primitive, float bu, float bv, Hit *hit) const {
        const miVector &p = hit->object_point;
        switch (o.shape) {
        case Object::Shape::sphere: {
            const double len = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
            hit->normal = len > 0 ? miVector{float(p.x / len), float(p.y / len), float(p.z / len)} : miVector{0, 1, 0};
            // Sphere: u is the longitude about y, measured from +z and wrapped into [0, 1). For
            // (√3/2, 0.5, 0), atan2 gives π/2, so u = 0.25, and acos(0.5) = π/3, so v = 2/3.
            double longitude = std::atan2(double(p.x), double(p.z)) / two_pi;
            if (longitude < 0) longitude += 1;
            hit->u = static_cast<float>(longitude);
            const double y = len > 0 ? double(p.y) / len : 0;
            // The clamp keeps y inside acos's domain when rounding in the division pushes it just
            // past ±1.
            hit->v = static_cast<float>(1 - std::acos(y < -1 ? -1 : y > 1 ? 1 : y) / pi);
            return;
        }
        case Object::Shape::disc:
            hit->normal = {0, 0, 1};
            // Disc: x and y in [-radius, radius] map onto [0, 1]; with radius 2, x = 1 gives u =
            // 0.75.
            hit->u = static_cast<float>((double(p.x) / o.radius + 1) / 2);
            hit->v = static_cast<float>((double(p.y) / o.radius + 1) / 2);
            return;
        default: {
            const Mesh &m = o.mesh;
            const std::uint32_t *tri = &m.triangles[3 * std::size_t(primitive)];
            // Embree's u and v weigh corners 1 and 2, and the rest goes to corner 0. The blended
            // normal is not unit length here; intersect normalises it after the transform.
            const float w = 1 - bu - bv;
            const miVector &n0 = m.normals[tri[0]], &n1 = m.normals[tri[1]], &n2 = m.normals[tri[2]];
            hit->normal = {w * n0.x + bu * n1.x + bv * n2.x, w * n0.y + bu * n1.y + bv * n2.y,
                           w * n0.z + bu * n1.z + bv * n2.z};
            hit->u = w * m.uvs[2 * tri[0]] + bu * m.uvs[2 * tri[1]] + bv * m.uvs[2 * tri[2]];
            hit->v = w * m.uvs[2 * tri[0] + 1] + bu * m.uvs[2 * tri[1] + 1] + bv * m.uvs[2 * tri[2] + 1];
            return;
        }
        }
    }
};

void place_hit(const Scene &scene, int instance, const miVector &world, Hit *hit) {
    hit->instance = instance;
    hit->object = scene.instances[instance].object;
    hit->point = world;
    host::point_transform(&hit->object_point, &hit->point, scene.placements[instance].world_to_local);
}

RayCaster::RayCaster(const Scene &scene) : impl_(std::make_unique<Impl>(scene)) {
    Impl &c = *impl_;
    c.device = rtcNewDevice(nullptr);
    if (!c.device) throw SceneError("ray casting: no Embree device");
    // Prototypes follow the objects' order, so prototypes[k] belongs to scene.objects[k]. Each is
    // pushed before its geometry is built, so the destructor releases it if a check throws.
    for (const Object &o : scene.objects) {
        RTCScene prototype = rtcNewScene(c.device);
        c.prototypes.push_back(prototype);
        RTCGeometry g = o.shape == Object::Shape::sphere || o.shape == Object::Shape::disc ? point_primitive(c.device, o)
                                                                                            : triangles(c.device, o.mesh);
        rtcCommitGeometry(g);
        rtcAttachGeometry(prototype, g);
        // The scene keeps its own reference after attaching, so releasing here leaves the geometry
        // alive with it.
        rtcReleaseGeometry(g);
        rtcCommitScene(prototype);
        check(c.device, "building an object");
    }
    c.top = rtcNewScene(c.device);
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        const SceneInstance &instance = scene.instances[i];
        if (instance.object < 0) continue;  // a locator: nothing to meet
        RTCGeometry g = rtcNewGeometry(c.device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(g, c.prototypes[instance.object]);
        // Row vectors times the host's matrix are column vectors times its
        // transpose: the same sixteen floats read column by column.
        rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT4X4_COLUMN_MAJOR, scene.placements[i].local_to_world);
        rtcCommitGeometry(g);
        // Each instance is attached under its index, so instID on a hit is that index, and skipped
        // locators leave their ids unused.
        rtcAttachGeometryByID(c.top, g, static_cast<unsigned>(i));
        rtcReleaseGeometry(g);
    }
    rtcCommitScene(c.top);
    check(c.device, "building the scene");
}

RayCaster::~RayCaster() = default;

namespace {

void to_embree(const Ray &ray, RTCRay &r) {
    r.org_x = ray.origin.x;
    r.org_y = ray.origin.y;
    r.org_z = ray.origin.z;
    r.dir_x = ray.direction.x;
    r.dir_y = ray.direction.y;
    r.dir_z = ray.direction.z;
    r.tnear = ray.t_near;
    r.tfar = ray.t_far;
    r.time = 0;
    // With every mask bit set, the ray meets every geometry whatever its mask.
    r.mask = 0xFFFFFFFFu;
    r.id = 0;
    r.flags = 0;
}

}  // namespace

bool RayCaster::intersect(const Ray &ray, Hit *hit) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh;
    to_embree(ray, rh.ray);
    // Both ids start invalid, so a geomID still invalid after the call means nothing was met.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(impl_->top, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;

    const Scene &scene = impl_->scene;
    // With one instance level, instID[0] is the id given at attach time, which is the instance's
    // index.
    const int index = static_cast<int>(rh.hit.instID[0]);
    const host::Instance &placement = scene.placements[index];
    // Embree shortens tfar to the nearest hit, in lengths of the direction. The world point is
    // recomputed from it rather than carried back through the instance transform.
    hit->t = rh.ray.tfar;
    place_hit(scene, index,
              {ray.origin.x + hit->t * ray.direction.x, ray.origin.y + hit->t * ray.direction.y,
               ray.origin.z + hit->t * ray.direction.z},
              hit);
    impl_->surface(scene.objects[hit->object], rh.hit.primID, rh.hit.u, rh.hit.v, hit);

    // Normals go to world space by the transposed inverse: row j of the
    // world-to-local matrix against the object-space normal.
    const float *w = placement.world_to_local;
    const miVector n = hit->normal;
    miVector world{w[0] * n.x + w[1] * n.y + w[2] * n.z, w[4] * n.x + w[5] * n.y + w[6] * n.z,
                   w[8] * n.x + w[9] * n.y + w[10] * n.z};
    // Normalised because scaling and mesh blending change the length; a zero-length result stays
    // zero.
    const float length = std::sqrt(dot(world, world));
    if (length > 0) world = {world.x / length, world.y / length, world.z / length};
    // From inside the sphere at z = -10 along +z, the far wall's outward normal +z is flipped to
    // -z.
    if (dot(world, ray.direction) > 0) world = {-world.x, -world.y, -world.z};
    hit->normal = world;
    return true;
}

bool RayCaster::occluded(const Ray &ray) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay r;
    to_embree(ray, r);
    rtcOccluded1(impl_->top, &context, &r);
    return r.tfar < 0;  // Embree marks an occluded ray by a negative far end
}

}  // namespace vek::scene
