// The light sources' sampling, densities and ray hits. Cones are worked out
// in double: a small sun's cone has 1 - cos below float's resolution near 1.
#include "light/area_lights.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek::light {

namespace {

constexpr double pi = 3.14159265358979323846;
// Rectangle edges count as perpendicular while |cos| between them stays below this.
constexpr double perpendicular_tolerance = 1e-4;

bool finite(LightVec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void require(bool ok, const std::string &message) {
    if (!ok) throw LightSourceError(message);
}

LightVec emitted(LightVec colour, float intensity) {
    require(finite(colour) && colour.x >= 0 && colour.y >= 0 && colour.z >= 0,
            "colour must be finite and not negative");
    require(std::isfinite(intensity) && intensity >= 0, "intensity must be finite and not negative");
    return colour * intensity;
}

double dot_d(LightVec a, LightVec b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// A direction drawn uniformly in the cone of half-angle alpha about the unit
// axis, given 1 - cos(alpha).
LightVec sample_in_cone(LightVec axis, double one_minus_cos_max, float u1, float u2) {
    const double one_minus_cos = double(u1) * one_minus_cos_max;
    const double cos_theta = 1 - one_minus_cos;
    const double sin_theta = std::sqrt(std::max(0.0, one_minus_cos * (2 - one_minus_cos)));
    const double phi = 2 * pi * double(u2);
    LightVec t, b;
    frame_around(axis, t, b);
    return normalize(from_frame({float(sin_theta * std::cos(phi)), float(sin_theta * std::sin(phi)), float(cos_theta)},
                                t, b, axis));
}

double cone_pdf(double one_minus_cos_max) { return 1 / (2 * pi * one_minus_cos_max); }

// The sphere as seen from a point outside it: the axis towards its centre,
// the distance to the centre and 1 - cos of the cone it fills.
struct SphereView {
    bool outside = false;
    LightVec axis;
    double distance = 0, one_minus_cos = 0;
};

SphereView view_of(const LightSource &s, LightVec point) {
    SphereView v;
    const LightVec to_centre = s.position - point;
    const double d2 = dot_d(to_centre, to_centre), r2 = double(s.radius) * s.radius;
    if (!(d2 > r2)) return v;
    v.outside = true;
    v.distance = std::sqrt(d2);
    v.axis = normalize(to_centre);
    const double sin2 = r2 / d2;
    v.one_minus_cos = sin2 / (1 + std::sqrt(1 - sin2));
    return v;
}

// Where a ray from outside the sphere first meets it: distance, or -1.
double sphere_entry(const SphereView &v, double radius, LightVec direction) {
    const double along = v.distance * dot_d(v.axis, direction);  // the centre's distance along the ray
    if (!(along > 0)) return -1;
    // Squared distance from the centre to the ray, written so that it stays
    // accurate when the ray passes close to the centre.
    const LightVec across = v.axis * float(v.distance) - direction * float(along);
    const double miss2 = dot_d(across, across);
    const double half_chord2 = radius * radius - miss2;
    if (half_chord2 < 0) return -1;
    return std::max(0.0, along - std::sqrt(half_chord2));
}

// Where a ray meets the plane of a rectangle or disc from its lit side, as the
// distance and the point relative to the centre; false when it does not.
bool plane_entry(const LightSource &l, LightVec point, LightVec direction, double &t, LightVec &offset) {
    const double facing = dot_d(direction, l.normal);
    if (!(facing < 0)) return false;
    t = dot_d(l.position - point, l.normal) / facing;
    if (!(t > 0)) return false;
    offset = point + direction * float(t) - l.position;
    return true;
}

bool within_shape(const LightSource &l, LightVec offset) {
    if (l.kind == LightKind::disc) return dot_d(offset, offset) <= double(l.radius) * l.radius;
    return std::fabs(dot_d(offset, l.edge_u)) <= 0.5 * dot_d(l.edge_u, l.edge_u) &&
           std::fabs(dot_d(offset, l.edge_v)) <= 0.5 * dot_d(l.edge_v, l.edge_v);
}

// Area density over the surface to density in solid angle at the point.
float solid_angle_pdf(const LightSource &l, double distance, double cos_at_light) {
    return float(distance * distance / (double(l.area) * cos_at_light));
}

// A point on the disc of unit radius from two uniform numbers, areas kept
// (concentric mapping: squares to rings).
void concentric_disc(float u1, float u2, double &x, double &y) {
    const double a = 2.0 * u1 - 1, b = 2.0 * u2 - 1;
    if (a == 0 && b == 0) {
        x = y = 0;
        return;
    }
    double r, phi;
    if (std::fabs(a) > std::fabs(b)) {
        r = a, phi = pi / 4 * (b / a);
    } else {
        r = b, phi = pi / 2 - pi / 4 * (a / b);
    }
    x = r * std::cos(phi), y = r * std::sin(phi);
}

}  // namespace

LightSource make_rectangle(LightVec centre, LightVec edge_u, LightVec edge_v, LightVec colour, float intensity) {
    require(finite(centre) && finite(edge_u) && finite(edge_v), "position and edges must be finite");
    const double lu = std::sqrt(dot_d(edge_u, edge_u)), lv = std::sqrt(dot_d(edge_v, edge_v));
    require(lu > 0 && lv > 0, "edges must not be zero");
    require(std::fabs(dot_d(edge_u, edge_v)) <= perpendicular_tolerance * lu * lv, "edges must be perpendicular");
    LightSource l;
    l.kind = LightKind::rectangle;
    l.position = centre, l.edge_u = edge_u, l.edge_v = edge_v;
    l.normal = normalize(cross(edge_u, edge_v));
    l.area = float(lu * lv);
    require(l.area > 0 && std::isfinite(l.area), "edges must give an area that a float holds");
    l.radiance = emitted(colour, intensity);
    return l;
}

LightSource make_disc(LightVec centre, LightVec normal, float radius, LightVec colour, float intensity) {
    require(finite(centre) && finite(normal), "position and normal must be finite");
    require(dot_d(normal, normal) > 0, "normal must not be zero");
    require(std::isfinite(radius) && radius > 0, "radius must be finite and above 0");
    LightSource l;
    l.kind = LightKind::disc;
    l.position = centre, l.normal = normalize(normal), l.radius = radius;
    l.area = float(pi * radius * radius);
    require(l.area > 0 && std::isfinite(l.area), "radius must give an area that a float holds");
    l.radiance = emitted(colour, intensity);
    return l;
}

LightSource make_sphere(LightVec centre, float radius, LightVec colour, float intensity) {
    require(finite(centre), "position must be finite");
    require(std::isfinite(radius) && radius > 0, "radius must be finite and above 0");
    LightSource l;
    l.kind = LightKind::sphere;
    l.position = centre, l.radius = radius;
    l.radiance = emitted(colour, intensity);
    return l;
}

LightSource make_distant(LightVec direction, float angle_degrees, LightVec colour, float intensity) {
    require(finite(direction) && dot_d(direction, direction) > 0, "direction must be finite and not zero");
    require(std::isfinite(angle_degrees) && angle_degrees >= 0 && angle_degrees < 180,
            "angle must be from 0 to below 180 degrees");
    LightSource l;
    l.kind = LightKind::distant;
    l.to_light = -normalize(direction);
    const LightVec irradiance = emitted(colour, intensity);
    const double half = double(angle_degrees) * pi / 360;
    const double s = std::sin(half / 2);
    l.cone_one_minus_cos = 2 * s * s;
    if (l.cone_one_minus_cos > 0) {
        // A cone of half-angle alpha and radiance L gives pi L sin^2(alpha) to a
        // surface facing it.
        const double sin2 = l.cone_one_minus_cos * (2 - l.cone_one_minus_cos);
        l.radiance = irradiance * float(1 / (pi * sin2));
    } else {
        l.radiance = irradiance;
    }
    return l;
}

LightSource make_point(LightVec position, LightVec colour, float intensity) {
    require(finite(position), "position must be finite");
    LightSource l;
    l.kind = LightKind::point;
    l.position = position;
    l.radiance = emitted(colour, intensity);
    return l;
}

LightSample sample_light(const LightSource &l, LightVec point, float u1, float u2) {
    LightSample s;
    switch (l.kind) {
    case LightKind::rectangle:
    case LightKind::disc: {
        LightVec on;
        if (l.kind == LightKind::rectangle) {
            on = l.position + l.edge_u * (u1 - 0.5f) + l.edge_v * (u2 - 0.5f);
        } else {
            double x, y;
            concentric_disc(u1, u2, x, y);
            LightVec t, b;
            frame_around(l.normal, t, b);
            on = l.position + t * float(x * l.radius) + b * float(y * l.radius);
        }
        const LightVec to = on - point;
        const double distance = std::sqrt(dot_d(to, to));
        if (!(distance > 0)) return s;
        s.direction = to / float(distance);
        const double cos_at_light = -dot_d(s.direction, l.normal);
        if (!(cos_at_light > 0)) return s;  // behind the lit side
        s.distance = float(distance);
        s.radiance = l.radiance;
        s.pdf = solid_angle_pdf(l, distance, cos_at_light);
        return s;
    }
    case LightKind::sphere: {
        const SphereView v = view_of(l, point);
        if (!v.outside) return s;
        s.direction = sample_in_cone(v.axis, v.one_minus_cos, u1, u2);
        double entry = sphere_entry(v, l.radius, s.direction);
        // A direction at the cone's rim may graze past by rounding: the tangent point.
        if (entry < 0) entry = v.distance * std::sqrt(1 - double(l.radius) * l.radius / (v.distance * v.distance));
        s.distance = float(entry);
        s.radiance = l.radiance;
        s.pdf = float(cone_pdf(v.one_minus_cos));
        return s;
    }
    case LightKind::distant:
        s.distance = infinite_distance;
        s.radiance = l.radiance;
        if (l.cone_one_minus_cos > 0) {
            s.direction = sample_in_cone(l.to_light, l.cone_one_minus_cos, u1, u2);
            s.pdf = float(cone_pdf(l.cone_one_minus_cos));
        } else {
            s.direction = l.to_light;
            s.pdf = 1;
            s.delta = true;
        }
        return s;
    case LightKind::point: {
        const LightVec to = l.position - point;
        const double d2 = dot_d(to, to);
        if (!(d2 > 0)) return s;
        const double distance = std::sqrt(d2);
        s.direction = to / float(distance);
        s.distance = float(distance);
        s.radiance = l.radiance * float(1 / d2);
        s.pdf = 1;
        s.delta = true;
        return s;
    }
    }
    return s;
}

float light_pdf(const LightSource &l, LightVec point, LightVec direction) {
    switch (l.kind) {
    case LightKind::rectangle:
    case LightKind::disc: {
        double t;
        LightVec offset;
        if (!plane_entry(l, point, direction, t, offset) || !within_shape(l, offset)) return 0;
        return solid_angle_pdf(l, t, -dot_d(direction, l.normal));
    }
    case LightKind::sphere: {
        const SphereView v = view_of(l, point);
        if (!v.outside || sphere_entry(v, l.radius, direction) < 0) return 0;
        return float(cone_pdf(v.one_minus_cos));
    }
    case LightKind::distant:
        if (l.cone_one_minus_cos > 0 && 1 - dot_d(direction, l.to_light) <= l.cone_one_minus_cos)
            return float(cone_pdf(l.cone_one_minus_cos));
        return 0;
    case LightKind::point:
        return 0;
    }
    return 0;
}

LightHit light_seen_along(const LightSource &l, LightVec point, LightVec direction) {
    LightHit h;
    switch (l.kind) {
    case LightKind::rectangle:
    case LightKind::disc: {
        double t;
        LightVec offset;
        if (!plane_entry(l, point, direction, t, offset) || !within_shape(l, offset)) return h;
        h.distance = float(t);
        break;
    }
    case LightKind::sphere: {
        const SphereView v = view_of(l, point);
        if (!v.outside) return h;
        const double entry = sphere_entry(v, l.radius, direction);
        if (entry < 0) return h;
        h.distance = float(entry);
        break;
    }
    case LightKind::distant:
        if (!(l.cone_one_minus_cos > 0 && 1 - dot_d(direction, l.to_light) <= l.cone_one_minus_cos)) return h;
        h.distance = infinite_distance;
        break;
    case LightKind::point:
        return h;
    }
    h.hit = true;
    h.radiance = l.radiance;
    return h;
}

}  // namespace vek::light
