// Reading a scene file into plain records: the camera, the objects, the
// instances and their placements, the materials (each a network loaded with
// the scene's instances), the lights and the background. A network file is
// read as a swatch scene: one plane seen from above.
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "scene/gltf_mesh.h"
#include "scene/obj_mesh.h"
#include "scene/primitives.h"
#include "scene/scene.h"
#include "stand_in_host/file_text.h"
#include "stand_in_host/json_reading.h"
#include "stand_in_host/matrix.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/near_names.h"
#include "stand_in_host/number_bounds.h"

namespace vek::scene {

namespace {

using json = nlohmann::ordered_json;

// How deeply a scene's JSON may nest before parsing stops; a material's
// network nests about seven levels below its entry.
constexpr int max_json_depth = 64;

// Where a fault lies: the file, then the entry ("object \"ball\"") and the field.
struct At {
    // Every message starts with the scene file's path. An empty entry drops its separator, so a
    // top-level fault reads "scene.json: what" and an entry's fault reads "scene.json: object
    // \"ball\": what".
    std::string file, entry;
    // Marked [[noreturn]] so callers such as number() and text() can fail on a path that has no
    // value to return.
    [[noreturn]] void fail(const std::string &what) const {
        throw SceneError(file + (entry.empty() ? "" : ": " + entry) + ": " + what);
    }
    [[noreturn]] void fail(const std::string &field, const std::string &what) const {
        fail("field \"" + field + "\": " + what);
    }
    // Keeps the file and names one entry, for example in("object", "ball") gives the entry text
    // object "ball". The Reader builds one of these for each object, instance and material.
    At in(const std::string &kind, const std::string &name) const { return {file, kind + " \"" + name + "\""}; }
};

// Puts a bad value into a message at a bounded length. A dump longer than 60 characters keeps its
// first 57 and adds "...", so the message grows by at most 60 characters.
std::string shown(const json &value) {
    std::string s = value.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// An absent field returns the fallback without checks. A present one must be a finite JSON number
// as a double. A value such as 1e39 passes here and becomes inf as a float, which the later
// check_bounds call reports as too large for a float.
float number(const json &entry, const char *field, float fallback, const At &at) {
    if (!entry.contains(field)) return fallback;
    const json &v = entry[field];
    if (!v.is_number() || !std::isfinite(v.get<double>())) at.fail(field, "must be a number, got " + shown(v));
    return v.get<float>();
}

// Writing !(f > 0) refuses 0 and negatives alike. The fallback also passes through this check, so
// a caller's default must itself be positive.
float positive(const json &entry, const char *field, float fallback, const At &at) {
    const float f = number(entry, field, fallback, at);
    if (!(f > 0)) at.fail(field, "must be greater than 0");
    return f;
}

// The && in the loop condition stops at the first bad element. v[i] is read only after the array
// and its size of 3 have been confirmed.
miVector vector3(const json &entry, const char *field, miVector fallback, const At &at) {
    if (!entry.contains(field)) return fallback;
    const json &v = entry[field];
    bool ok = v.is_array() && v.size() == 3;
    for (std::size_t i = 0; ok && i < 3; ++i) ok = v[i].is_number() && std::isfinite(v[i].get<double>());
    if (!ok) at.fail(field, "must be a list of 3 numbers, got " + shown(v));
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// A colour of 3 numbers gets alpha 1. For example, "background": [0.1, 0.2, 0.3] reads as alpha
// 1.0, which the first test checks.
miColor color(const json &entry, const char *field, miColor fallback, const At &at) {
    if (!entry.contains(field)) return fallback;
    const json &v = entry[field];
    bool ok = v.is_array() && (v.size() == 3 || v.size() == 4);
    for (std::size_t i = 0; ok && i < v.size(); ++i) ok = v[i].is_number() && std::isfinite(v[i].get<double>());
    if (!ok) at.fail(field, "must be a colour, a list of 3 or 4 numbers, got " + shown(v));
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
}

// Refuses a field unless its numbers, as the floats they are stored in, lie
// within their bounds (stand_in_host/number_bounds.h).
template <typename Value>
void check_bounds(const Value &value, const host::NumberBounds &bounds, const char *field, const At &at) {
    // An empty problem text means the value lies within its bounds. Otherwise the helper's text
    // becomes the message after the field name.
    const std::string problem = host::bounds_problem(value, bounds);
    if (!problem.empty()) at.fail(field, problem);
}

void check_direction(const miVector &value, const char *field, const At &at) {
    // Refuses a vector too short to give a direction. The tests show "must not be zero" for [0,
    // -1e-39, 0].
    const std::string problem = host::direction_problem(value);
    if (!problem.empty()) at.fail(field, problem);
}

// A field read this way is required. A missing field and a non-string value give the same message,
// and there is no fallback.
std::string text(const json &entry, const char *field, const At &at) {
    if (!entry.contains(field) || !entry[field].is_string()) at.fail(field, "must be a string");
    return entry[field].get<std::string>();
}

// Fails on the first unknown key in the file's order. The message lists every known key, for
// example unknown field "cameras" (known: camera, objects, ...).
void only_keys(const json &entry, std::initializer_list<const char *> keys, const At &at) {
    for (const auto &[key, value] : entry.items()) {
        bool known = false;
        for (const char *k : keys) known = known || key == k;
        if (!known) {
            std::string list;
            for (const char *k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
            at.fail("unknown field \"" + key + "\" (known: " + list + ")");
        }
    }
}

// A named collection: a JSON object of entries, at most `limit` of them.
const json &collection(const json &doc, const char *key, std::size_t limit, const At &top) {
    // Returned by reference for an absent key, so the reference stays valid after the call. A
    // missing collection reads as one with no entries.
    static const json empty = json::object();
    if (!doc.contains(key)) return empty;
    const json &c = doc[key];
    if (!c.is_object()) top.fail(std::string("\"") + key + "\" must be an object of named entries");
    // The count is checked before any entry is read, so an oversized collection is refused before
    // anything is built for its entries.
    if (c.size() > limit) top.fail(std::string("\"") + key + "\" has more than " + std::to_string(limit) + " entries");
    return c;
}

// The names of a collection's entries, for a message about a mistyped one.
std::vector<std::string> names_of(const json &collection) {
    // ordered_json keeps the file's order, so the names come in that order for did_you_mean.
    std::vector<std::string> names;
    for (const auto &[name, entry] : collection.items()) names.push_back(name);
    return names;
}

// Overload for a map from name to index, such as object_index_. std::map yields the names sorted.
template <typename Index>
std::vector<std::string> names_of(const Index &index) {
    std::vector<std::string> names;
    for (const auto &[name, at] : index) names.push_back(name);
    return names;
}

// Parses JSON in the file's order, in time linear in its size, stopping
// before any value nested deeper than max_json_depth is built.
json parse(const std::string &source, const std::string &file) {
    // read_json refuses nesting beyond the limit before building it. Malformed text comes back as
    // json::exception, and both cases become a SceneError naming the file.
    try {
        return host::read_json(source, max_json_depth);
    } catch (const json::exception &e) {
        throw SceneError(file + ": malformed JSON: " + e.what());
    } catch (const host::JsonTooDeep &) {
        throw SceneError(file + ": JSON nested deeper than " + std::to_string(max_json_depth) + " levels");
    }
}

// Fills one Scene in place and keeps the name-to-index tables that later steps look up in earlier
// records.
class Reader {
public:
    // Holds references only, so the scene and the options must outlive the reader.
    Reader(Scene &scene, const ReadOptions &options) : s_(scene), options_(options) {}

    // What the materials warned of, printed once the whole scene has been read.
    const std::vector<std::string> &warnings() const { return warnings_; }

    // The order is needed. Objects come before instances, because instance() looks up
    // object_index_. Instances come before materials, so the placements each network is loaded
    // with are complete. Materials come before material indices are resolved, because
    // material_index() reads s_.materials.
    void read(const json &doc) {
        const At top{s_.file, ""};
        if (!doc.is_object()) top.fail("a scene must be a JSON object");
        only_keys(doc, {"camera", "objects", "instances", "materials", "lights", "background", "ambient"}, top);
        // An absent camera is read as an empty object, so its defaults still pass the parallel and
        // distinct-point checks.
        camera(doc.contains("camera") ? doc["camera"] : json::object(), At{s_.file, "camera"});
        for (const auto &[name, entry] : collection(doc, "objects", max_objects, top).items())
            object(name, entry, top.in("object", name));
        const json &materials = collection(doc, "materials", max_materials, top);
        const json &instances = collection(doc, "instances", max_instances, top);
        // The Material records do not exist yet, so instance() only checks that the material's
        // name is a key of the JSON collection.
        for (const auto &[name, entry] : instances.items()) instance(name, entry, materials, top.in("instance", name));
        // Each entry adds exactly one Material or throws, so material i is the i-th entry.
        for (const auto &[name, entry] : materials.items()) material(name, entry, top.in("material", name));
        // The instances were read in the file's order, one for each entry.
        std::size_t i = 0;
        // A "material" key survives instance() only beside an object and under a name found in the
        // collection, so the index looked up here is a real one.
        for (const auto &[name, entry] : instances.items()) {
            // instance() has already checked that this value is a string.
            if (entry.contains("material")) s_.instances[i].material = material_index(entry["material"].get<std::string>());
            ++i;
        }
        // Lights come after the materials, so a light's fault is reported only once every material
        // has loaded.
        lights(doc, top);
        s_.background = color(doc, "background", s_.background, top);
        check_bounds(s_.background, host::radiance_bounds, "background", top);
        s_.ambient = color(doc, "ambient", s_.ambient, top);
        check_bounds(s_.ambient, host::radiance_bounds, "ambient", top);
    }

private:
    // Each field falls back to the Camera default already in s_.camera, then its value is held to
    // its bounds.
    void camera(const json &c, const At &at) {
        if (!c.is_object()) at.fail("must be an object");
        only_keys(c, {"type", "position", "look_at", "up", "fov", "width"}, at);
        Camera &cam = s_.camera;
        // The type defaults to "perspective" when absent.
        const std::string type = c.contains("type") ? text(c, "type", at) : "perspective";
        if (type == "perspective") cam.projection = Camera::Projection::perspective;
        else if (type == "orthographic") cam.projection = Camera::Projection::orthographic;
        else at.fail("type", "must be \"perspective\" or \"orthographic\", got \"" + type + "\"");
        cam.position = vector3(c, "position", cam.position, at);
        check_bounds(cam.position, host::coordinate_bounds, "position", at);
        cam.look_at = vector3(c, "look_at", cam.look_at, at);
        check_bounds(cam.look_at, host::coordinate_bounds, "look_at", at);
        cam.up = vector3(c, "up", cam.up, at);
        check_direction(cam.up, "up", at);
        // The fov passes three checks: above 0, within fov_bounds, and below 180, each with its
        // own message.
        cam.fov_degrees = positive(c, "fov", cam.fov_degrees, at);
        check_bounds(cam.fov_degrees, host::fov_bounds, "fov", at);
        if (!(cam.fov_degrees < 180)) at.fail("fov", "must be below 180 degrees");
        // The width is checked even for a perspective camera, which does not use it.
        cam.width = positive(c, "width", cam.width, at);
        check_bounds(cam.width, host::size_bounds, "width", at);
        // The view direction is computed in double from the stored floats, so the later products
        // do not lose precision in float.
        const double d[3] = {double(cam.look_at.x) - cam.position.x, double(cam.look_at.y) - cam.position.y,
                             double(cam.look_at.z) - cam.position.z};
        const double u[3] = {cam.up.x, cam.up.y, cam.up.z};
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // dl is 0 exactly when look_at equals position, as in {"look_at": [0, 0, 5]} with the
        // default position.
        if (!(dl > 0)) at.fail("look_at", "must differ from the position");
        if (!(ul > 0)) at.fail("up", "must not be zero");
        // The length of the cross product is dl * ul * sin(angle), so the relative test refuses
        // angles whose sine is at most 1e-6. For example, position (0,0,5) with look_at at the
        // origin gives d = (0,0,-5); up (0,0,2) makes every component 0, and the test fails.
        const double cx = d[1] * u[2] - d[2] * u[1], cy = d[2] * u[0] - d[0] * u[2], cz = d[0] * u[1] - d[1] * u[0];
        // Looking along the up vector leaves no way to tell up in the image.
        if (std::sqrt(cx * cx + cy * cy + cz * cz) <= 1e-6 * dl * ul) at.fail("up", "is parallel to the view direction");
    }

    // Each type accepts only its own keys. The object's index is recorded only once its record is
    // complete.
    void object(const std::string &name, const json &entry, const At &at) {
        if (!entry.is_object()) at.fail("must be an object with a \"type\"");
        Object o;
        o.name = name;
        const std::string type = text(entry, "type", at);
        if (type == "plane") {
            only_keys(entry, {"type"}, at);
            o.shape = Object::Shape::plane;
            // The plane carries a triangle mesh: two triangles, six indices, as the first test
            // checks.
            o.mesh = plane_mesh();
        } else if (type == "disc" || type == "sphere") {
            only_keys(entry, {"type", "radius"}, at);
            // A disc and a sphere get no triangles. Their mesh stays empty, and only the shape and
            // radius describe them.
            o.shape = type == "disc" ? Object::Shape::disc : Object::Shape::sphere;
            o.radius = positive(entry, "radius", 1, at);
            check_bounds(o.radius, host::size_bounds, "radius", at);
        } else if (type == "box") {
            only_keys(entry, {"type", "size"}, at);
            o.shape = Object::Shape::box;
            o.size = vector3(entry, "size", o.size, at);
            // vector3 has already refused non-finite values, so this test sees real numbers. A
            // zero axis fails here with its own message before the bounds are checked.
            if (!(o.size.x > 0 && o.size.y > 0 && o.size.z > 0)) at.fail("size", "must be greater than 0 on every axis");
            check_bounds(o.size, host::size_bounds, "size", at);
            // The box's triangles are built at its final size: six faces of two triangles, 36
            // indices.
            o.mesh = box_mesh(o.size);
        } else if (type == "mesh") {
            only_keys(entry, {"type", "file"}, at);
            o.shape = Object::Shape::mesh;
            // Mesh paths resolve against the scene file's folder. confined_path refuses absolute
            // paths and paths that leave that folder, as the tests show.
            const std::string folder = std::filesystem::path(s_.file).parent_path().string();
            // The mesh readers receive this prefix, so their faults name the scene file, the
            // object and the "file" field.
            const std::string where = at.file + ": " + at.entry + ": field \"file\"";
            const std::string path = confined_path(folder, text(entry, "file", at), where);
            // The path decides the reader: glTF when is_gltf_path accepts it, OBJ otherwise.
            o.mesh = is_gltf_path(path) ? read_gltf(path, where) : read_obj(path, where);
            // The role recorded is the entry text, for example object "head".
            s_.sources.push_back({at.entry, path});
        } else {
            at.fail("type", "must be plane, disc, sphere, box or mesh, got \"" + type + "\"");
        }
        // The index equals the record's position in s_.objects, because it is taken just before
        // the push.
        object_index_[name] = static_cast<int>(s_.objects.size());
        s_.objects.push_back(std::move(o));
    }

    void instance(const std::string &name, const json &entry, const json &materials, const At &at) {
        if (!entry.is_object()) at.fail("must be an object");
        only_keys(entry, {"object", "material", "translate", "rotate", "scale"}, at);
        SceneInstance i;
        i.name = name;
        // With an object, a material name is required and must exist. Without an object, the
        // instance is a locator and may not name a material.
        if (entry.contains("object")) {
            const std::string object = text(entry, "object", at);
            const auto found = object_index_.find(object);
            if (found == object_index_.end())
                at.fail("object",
                        "no object \"" + object + "\"" + host::did_you_mean(object, names_of(object_index_)));
            i.object = found->second;
            // Calling text() here makes "material" required whenever "object" is given.
            const std::string material = text(entry, "material", at);
            if (!materials.contains(material))
                at.fail("material",
                        "no material \"" + material + "\"" + host::did_you_mean(material, names_of(materials)));
        } else if (entry.contains("material")) {
            at.fail("material", "an instance without an object has nothing to shade");
        }
        host::Instance placement;
        placement.name = name;
        // The tag is the position plus 1, so the first instance has tag 1. Instances and
        // placements are pushed together, so the two lists stay aligned.
        placement.tag = static_cast<miTag>(s_.placements.size() + 1);
        // Absent transforms default to identity: no translation, no rotation, unit scale.
        const miVector translate = vector3(entry, "translate", {0, 0, 0}, at);
        check_bounds(translate, host::coordinate_bounds, "translate", at);
        const miVector rotate = vector3(entry, "rotate", {0, 0, 0}, at);
        check_bounds(rotate, host::angle_bounds, "rotate", at);
        const miVector scale = vector3(entry, "scale", {1, 1, 1}, at);
        check_bounds(scale, host::scale_bounds, "scale", at);
        // The translation lands in elements 12 to 14. A translate of [1, 0, 0] gives
        // local_to_world[12] == 1, which the first test checks.
        host::matrix_from_trs(placement.local_to_world, translate, rotate, scale);
        // The scale bounds refuse values near zero on an axis. Any matrix that still cannot be
        // inverted is refused here.
        if (!host::matrix_invert(placement.world_to_local, placement.local_to_world))
            at.fail("scale", "makes the instance's matrix singular");
        // Both records are pushed only after every check has passed, so a throw leaves no
        // half-read instance behind.
        s_.instances.push_back(i);
        s_.placements.push_back(placement);
    }

    void material(const std::string &name, const json &entry, const At &at) {
        if (!entry.is_object())
            at.fail("must be a network (an object with \"nodes\" and \"output\") or an image map (\"image\")");
        // An image map allows no other key, so mixing "image" with "nodes" is refused as an
        // unknown field.
        if (entry.contains("image")) {
            only_keys(entry, {"image"}, at);
            const std::string folder = std::filesystem::path(s_.file).parent_path().string();
            const std::string where = at.file + ": " + at.entry + ": field \"image\"";
            const std::string path = confined_path(folder, text(entry, "image", at), where);
            Material m;
            m.name = name;
            // The TextureMap is held const behind a shared_ptr, and network stays null for this
            // material.
            m.texture = std::make_shared<const TextureMap>(read_texture_map(path, where));
            s_.sources.push_back({at.entry, path});
            s_.materials.push_back(std::move(m));
            return;
        }
        host::LoadOptions load;
        load.search_path = options_.search_path;
        // One copy of the placements, shared by every material.
        if (!shared_placements_) shared_placements_ = std::make_shared<const std::vector<host::Instance>>(s_.placements);
        load.scene_instances = shared_placements_;
        // The network's warnings collect in warnings_. read_scene_text prints them only after the
        // whole scene has been read.
        load.warnings = &warnings_;
        Material m;
        m.name = name;
        try {
            m.network = host::Network::load_text(entry.dump(), at.file + ": " + at.entry, load);
        } catch (const host::NetworkError &e) {
            // Rethrown with the same text, so callers need catch only SceneError.
            throw SceneError(e.what());
        }
        s_.materials.push_back(std::move(m));
    }

    // Built on the first call, which comes after every material has been pushed. A missing name
    // returns -1.
    int material_index(const std::string &name) {
        if (material_index_.empty())
            for (std::size_t i = 0; i < s_.materials.size(); ++i)
                material_index_.emplace(s_.materials[i].name, static_cast<int>(i));
        const auto found = material_index_.find(name);
        return found == material_index_.end() ? -1 : found->second;  // checked when the instance was read
    }

    // Lights are a list, not named entries, so each one is named by its position, for example
    // "light 0".
    void lights(const json &doc, const At &top) {
        if (!doc.contains("lights")) return;
        const json &list = doc["lights"];
        if (!list.is_array()) top.fail("\"lights\" must be a list of lights");
        if (list.size() > max_lights) top.fail("\"lights\" has more than " + std::to_string(max_lights) + " lights");
        for (std::size_t n = 0; n < list.size(); ++n) {
            const At at{s_.file, "light " + std::to_string(n)};
            const json &entry = list[n];
            if (!entry.is_object()) at.fail("must be an object with a \"type\"");
            Light l;
            const std::string type = text(entry, "type", at);
            // A distant light uses the direction and a point light uses the position. The field
            // the type does not use is refused as unknown.
            if (type == "distant") {
                only_keys(entry, {"type", "direction", "color", "intensity"}, at);
                l.kind = Light::Kind::distant;
                l.direction = vector3(entry, "direction", l.direction, at);
                check_direction(l.direction, "direction", at);
            } else if (type == "point") {
                only_keys(entry, {"type", "position", "color", "intensity"}, at);
                l.kind = Light::Kind::point;
                l.position = vector3(entry, "position", l.position, at);
                check_bounds(l.position, host::coordinate_bounds, "position", at);
            } else {
                at.fail("type", "must be \"distant\" or \"point\", got \"" + type + "\"");
            }
            l.color = color(entry, "color", l.color, at);
            check_bounds(l.color, host::radiance_bounds, "color", at);
            // The sign is checked before the bounds, so -0.5 gets "must not be negative" rather
            // than a bounds message.
            l.intensity = number(entry, "intensity", l.intensity, at);
            if (l.intensity < 0) at.fail("intensity", "must not be negative");
            check_bounds(l.intensity, host::intensity_bounds, "intensity", at);
            s_.lights.push_back(l);
        }
    }

    Scene &s_;
    const ReadOptions &options_;
    std::map<std::string, int> object_index_;
    std::unordered_map<std::string, int> material_index_;  // by name, once the materials are read
    std::shared_ptr<const std::vector<host::Instance>> shared_placements_;
    std::vector<std::string> warnings_;
};

// The swatch's rect as the plane and the camera the scene makes of it: within
// bounds, and the right way round (a camera cannot see a mirrored width).
void check_swatch_rect(const double (&rect)[4], const At &top) {
    // rect_problem covers each coordinate and the width and height. The order check that follows
    // is separate.
    const std::string problem = host::rect_problem(rect);
    if (!problem.empty()) top.fail("\"swatch\": " + problem);
    // A mirrored or empty rect, such as [0, 1, 1, 0], fails here after passing the bounds check.
    if (!(rect[0] < rect[2] && rect[1] < rect[3]))
        top.fail("\"swatch\": \"rect\" must have x0 < x1 and y0 < y1 to be rendered as a scene");
}

// A network file as a scene: its swatch (the "swatch" key's rect) becomes a
// plane instance seen from above by an orthographic camera, the network its
// material, the network's instances locators after it, so tags are the
// swatch's: the plane 1, the instances 2, 3, ...
json swatch_scene(const json &network, const At &top) {
    // The swatch plane supplies the object space, so a network's own "object" key is refused.
    if (network.contains("object"))
        top.fail("\"object\": a network rendered as a scene has the plane's own object space; remove \"object\"");
    // Without a usable "swatch" key the rect is the unit square [0, 0, 1, 1].
    double rect[4] = {0, 0, 1, 1};
    // A "swatch" that is not an object, or has no "rect", silently keeps the default rect.
    if (network.contains("swatch") && network["swatch"].is_object() && network["swatch"].contains("rect")) {
        const json &r = network["swatch"]["rect"];
        bool ok = r.is_array() && r.size() == 4;
        // This checks only that each entry is a number. rect_problem then checks size and
        // finiteness.
        for (std::size_t i = 0; ok && i < 4; ++i) ok = r[i].is_number();
        if (!ok) top.fail("\"swatch\": \"rect\" must be [x0, y0, x1, y1]");
        for (int i = 0; i < 4; ++i) rect[i] = r[i].get<double>();
    }
    check_swatch_rect(rect, top);
    // For example, rect [-1, 0, 3, 2] gives centre (1, 1) and half sizes 2 and 1. The camera at
    // (1, 1, 1) looks straight down with width 4. Scaling the plane's [-1, 1] square by (2, 1, 1)
    // and moving it to (1, 1) covers the rect.
    const double cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    const double hx = (rect[2] - rect[0]) / 2, hy = (rect[3] - rect[1]) / 2;
    json scene = json::object();
    scene["camera"] = {{"type", "orthographic"}, {"position", {cx, cy, 1}}, {"look_at", {cx, cy, 0}},
                       {"up", {0, 1, 0}}, {"width", 2 * hx}};
    scene["objects"] = {{"swatch", {{"type", "plane"}}}};
    // The network's "instances" and "swatch" keys are removed. A material is loaded with the
    // scene's instances and refuses its own, as a test shows.
    json material = network;
    material.erase("instances");
    material.erase("swatch");
    scene["materials"] = {{"swatch", material}};
    // The swatch plane is inserted first, so it takes tag 1.
    json instances = json::object();
    instances["swatch"] = {{"object", "swatch"}, {"material", "swatch"}, {"translate", {cx, cy, 0}},
                           {"scale", {hx, hy, 1}}};
    if (network.contains("instances") && network["instances"].is_object())
        for (const auto &[name, entry] : network["instances"].items()) {
            // Another "swatch" would take the plane's place and its tag.
            if (name == "swatch") top.fail("\"instances\": \"swatch\" is the name of the swatch's own plane; rename it");
            // The network's instances follow in their own order and take tags 2, 3, and so on.
            host::append_new_key(instances, name, entry);
        }
    scene["instances"] = instances;
    // Full white ambient light lets the swatch show its colours with no lights.
    scene["ambient"] = {1, 1, 1};
    return scene;
}

}  // namespace

Scene read_scene_text(const std::string &source, const std::string &file, const ReadOptions &options) {
    Scene scene;
    scene.file = file;
    json doc = parse(source, file);
    // A JSON object with "nodes" and no "objects" is taken as a network file.
    scene.swatch = doc.is_object() && doc.contains("nodes") && !doc.contains("objects");
    // The built scene JSON goes through the same Reader as any scene file, so every check applies
    // to it as well.
    if (scene.swatch) doc = swatch_scene(doc, At{file, ""});
    Reader reader(scene, options);
    reader.read(doc);
    // The warnings are printed only when reading succeeds; a throw skips them.
    for (const std::string &w : reader.warnings()) host::warn(w);
    return scene;
}

Scene read_scene(const std::string &path, const ReadOptions &options) {
    std::string source;
    // The file's size is held to max_scene_file_bytes while it is read, before anything is parsed.
    const std::string why = host::read_file_text(path, max_scene_file_bytes, source);
    if (!why.empty()) throw SceneError(path + ": cannot be read: " + why);
    Scene scene = read_scene_text(source, path, options);
    // The scene file is put at the front, ahead of the meshes and images that read_scene_text
    // recorded.
    scene.sources.insert(scene.sources.begin(), {"scene file", path});
    return scene;
}

}  // namespace vek::scene
