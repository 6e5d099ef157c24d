// The gallery on geometry: the shader ball, a sphere, a box and the torus
// mesh on a floor under one distant light, wearing each look; the distance
// from the ball on everything; a see-through pane in front of the ball.
#include <string>

#include "tools/gallery/gallery.h"
#include "tools/gallery/nodes.h"

namespace vek::gallery {

namespace {

// The torus (radii 1 and 0.35) at half size, stood up so its hole shows.
constexpr double ring_scale = 0.5;
constexpr double ring_tilt_degrees = 60;
constexpr double ball_radius = 0.6;

// The shader ball with `look` on the ball, the crate and the ring, `floor` on
// the floor, and, when given, `pane` on a thin box in front of the ball and
// the crate. Instances in the order of BallInstance.
json shader_ball(json look, json floor, json pane = nullptr) {
    json scene;
    scene["camera"] = {{"type", "perspective"}, {"position", vec3(0, 1.6, 6.2)}, {"look_at", vec3(0, 0.55, 0)},
                       {"up", vec3(0, 1, 0)}, {"fov", 32}};
    scene["objects"] = {{"ball", {{"type", "sphere"}, {"radius", ball_radius}}},
                        {"crate", {{"type", "box"}, {"size", vec3(1, 1, 1)}}},
                        {"ring", {{"type", "mesh"}, {"file", "meshes/torus.obj"}}},
                        {"floor", {{"type", "plane"}}}};
    scene["materials"] = {{"look", std::move(look)}, {"floor", std::move(floor)}};
    json instances;
    instances["ball"] = {{"object", "ball"}, {"material", "look"}, {"translate", vec3(-1.35, ball_radius, 0)}};
    instances["crate"] = {{"object", "crate"}, {"material", "look"}, {"translate", vec3(0, 0.5, -0.2)},
                          {"rotate", vec3(0, 30, 0)}};
    instances["ring"] = {{"object", "ring"}, {"material", "look"}, {"translate", vec3(1.35, 0.62, 0.1)},
                         {"rotate", vec3(ring_tilt_degrees, -20, 0)},
                         {"scale", vec3(ring_scale, ring_scale, ring_scale)}};
    instances["floor"] = {{"object", "floor"}, {"material", "floor"}, {"rotate", vec3(-90, 0, 0)},
                          {"scale", vec3(6, 6, 6)}};
    if (!pane.is_null()) {
        scene["objects"]["pane"] = {{"type", "box"}, {"size", vec3(2.6, 1.3, 0.04)}};
        scene["materials"]["pane"] = std::move(pane);
        instances["pane"] = {{"object", "pane"}, {"material", "pane"}, {"translate", vec3(-0.55, 0.65, 1.6)}};
    }
    scene["instances"] = std::move(instances);
    scene["lights"] = json::array(
        {{{"type", "distant"}, {"direction", vec3(-0.5, -1, -0.4)}, {"color", vec3(1, 0.97, 0.92)}, {"intensity", 0.85}}});
    scene["background"] = rgba(0.05, 0.06, 0.09);
    scene["ambient"] = vec3(0.3, 0.3, 0.32);
    return scene;
}

// A quiet grey checker for the floor, cells of 0.3 on the floor scaled by 6.
json grey_floor() {
    return network(json{{"floor", grid_node(kind::checker, false, false, rgba(0.55, 0.55, 0.55),
                                            rgba(0.4, 0.4, 0.42), 0.05)}},
                   "floor.color");
}

GalleryItem item(const char *section, std::string label, std::string stem, std::vector<std::string> shaders,
                 json scene) {
    GalleryItem it;
    it.section = section;
    it.label = std::move(label);
    it.stem = "geometry_" + std::move(stem);
    it.shaders = std::move(shaders);
    it.scene = std::move(scene);
    return it;
}

}  // namespace

std::vector<GalleryItem> geometry_items() {
    std::vector<GalleryItem> items;
    const json warm = rgba(0.95, 0.75, 0.2), deep = rgba(0.1, 0.15, 0.35);
    // Object space is each object's own, so solid kinds need no tilt here.
    for (const PatternKind &k : pattern_kinds)
        items.push_back(item("Grid patterns on geometry", std::to_string(k.value) + " " + k.name,
                             std::string("grid_") + k.name, {grid_shader},
                             shader_ball(network(json{{"grid", grid_node(k.value, false, false, warm, deep, 0.2)}},
                                                 "grid.color"),
                                         grey_floor())));

    struct Mix {
        int mode;
        bool hsv;
    };
    for (const Mix &m : {Mix{mixer::mode::multiply, false}, Mix{mixer::mode::screen, false},
                         Mix{mixer::mode::overlay, false}, Mix{mixer::mode::difference, false},
                         Mix{mixer::mode::overlay, true}}) {
        const std::string name = mixer::mix_mode_name(m.mode);
        items.push_back(item("Mixes on geometry", std::to_string(m.mode) + " " + name + (m.hsv ? " in HSV" : ""),
                             std::string(m.hsv ? "mix_hsv_" : "mix_") + name, {grid_shader, mixer_shader},
                             shader_ball(network(json{{"top", top_stripes()},
                                                      {"base", base_checker()},
                                                      {"mix", mixer_node(m.mode, m.hsv)}},
                                                 "mix"),
                                         grey_floor())));
    }

    using distance::Frame;
    using distance::Measure;
    struct DistanceView {
        const char *label;
        const char *stem;
        int mode;
        double min_d, max_d;
    };
    const DistanceView views[] = {
        {"full distance from the ball, world", "distance_world", distance_mode(Frame::world, Measure::full),
         ball_radius, 3.0},
        {"signed Y offset from the ball's centre", "distance_height", distance_mode(Frame::world, Measure::signed_y),
         -ball_radius, 1.0},
        {"full distance in each object's own frame (the floor's is scaled by 6)", "distance_object_frame",
         distance_mode(Frame::object, Measure::full), 0.0, 1.5},
    };
    for (const DistanceView &v : views) {
        // On everything, the floor too: each surface's own distance from the ball.
        const json look = network(json{{"dist", distance_node(v.mode, v.min_d, v.max_d, false, "ball")}}, "dist");
        items.push_back(item("Distance on geometry",
                             std::to_string(v.mode) + " " + v.label, v.stem, {distance_shader},
                             shader_ball(look, look)));
    }

    for (double opacity : {0.3, 0.7}) {
        json pane = alpha_input_nodes();
        pane["alpha"] = replace_alpha_node(json{{"alpha", 1.0}, {"set_opacity", true}, {"opacity", opacity}});
        const int percent = static_cast<int>(opacity * 100 + 0.5);
        items.push_back(item("Replace alpha on geometry",
                             "opacity " + std::to_string(percent) + "% on the pane, what lies behind shows through",
                             "opacity_" + std::to_string(percent),
                             {grid_shader, mixer_shader, replace_alpha_shader},
                             shader_ball(network(json{{"grid", grid_node(kind::checker_3d, false, false, warm, deep,
                                                                         0.2)}},
                                                 "grid.color"),
                                         grey_floor(), network(std::move(pane), "alpha"))));
    }
    return items;
}

}  // namespace vek::gallery
