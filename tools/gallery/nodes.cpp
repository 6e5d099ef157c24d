// Shader nodes and networks for the gallery's pictures.
#include "tools/gallery/nodes.h"

namespace vek::gallery {

namespace {

// Each overload casts one of the grid's enums to the int that a param stores, so every call site
// names its enum value rather than writing a cast.
int setting(grid::CoordinateSource source) { return static_cast<int>(source); }
int setting(grid::ComponentMode mode) { return static_cast<int>(mode); }
int setting(grid::Fade fade) { return static_cast<int>(fade); }

}  // namespace

json grid_node(int pattern, bool solid, bool distort, json pattern_color, json background_color, double cell,
               double line, double soft) {
    // A checker's line width is the part of its two-cell period that is off: half a period gives even squares.
    if (pattern == kind::checker || pattern == kind::checker_3d) line = 0.5;
    json p;
    p["pattern"] = pattern;
    p["coordinate_source"] = setting(grid::CoordinateSource::object);
    p["cell_size"] = vec3(cell, cell, cell);
    // For a checker, `line` was forced to 0.5 above, so a cell of 0.2 gives 0.1 on each axis
    // whatever the caller passed.
    p["line_width"] = vec3(cell * line, cell * line, cell * line);
    p["softness"] = vec3(cell * soft, cell * soft, cell * soft);
    p["bias"] = 0.5;
    p["gain"] = 0.5;
    p["pattern_color"] = std::move(pattern_color);
    p["background_color"] = std::move(background_color);
    p["output_scale"] = 1.0;
    p["scale_mode"] = setting(grid::ComponentMode::neutral);
    p["offset_mode"] = setting(grid::ComponentMode::neutral);
    // rotate_vector is written only when `solid`, together with rotate_mode vector_only. Otherwise
    // the mode stays neutral and the params carry no vector key.
    p["rotate_mode"] = setting(solid ? grid::ComponentMode::vector_only : grid::ComponentMode::neutral);
    if (solid) p["rotate_vector"] = vec3(30.0, 40.0, 0.0);
    p["distort"] = distort;
    // The amount and the fade are written only when distortion is on, so an undistorted node's
    // params lack both keys.
    if (distort) {
        p["distort_amount"] = 0.4;
        p["distort_fade"] = setting(grid::Fade::cubic);
    }
    return json{{"shader", grid_shader}, {"params", p}};
}

// `instances` is left out when empty, which the default json::object() is, so only networks that
// pass references carry an "instances" key. Since json is ordered_json, keys keep their insertion
// order.
json network(json nodes, const std::string &output, json instances) {
    json doc;
    if (!instances.empty()) doc["instances"] = std::move(instances);
    doc["nodes"] = std::move(nodes);
    doc["output"] = output;
    return doc;
}

json top_stripes() {
    return grid_node(kind::stripes, false, false, rgba(0.95, 0.55, 0.1), rgba(0.2, 0.7, 0.9), 0.2, 0.45, 0.25);
}

json base_checker() {
    return grid_node(kind::checker, false, false, rgba(0.15, 0.2, 0.6), rgba(0.85, 0.85, 0.8), 0.25);
}

// The colours are connections: a leading '=' names another node's output (top.color, base.color),
// so the network must hold nodes named top and base.
json mixer_node(int mode, bool hsv, json amount) {
    json p;
    p["color1"] = "=top.color";
    p["color2"] = "=base.color";
    p["mix_mode"] = mode;
    p["amount"] = std::move(amount);
    p["use_hsv"] = hsv;
    p["alpha_mode"] = mixer::alpha_one;
    return json{{"shader", mixer_shader}, {"params", p}};
}

// `references` holds the one instance name. It must match a key of the network's instances, or a
// scene instance such as "ball" on geometry.
json distance_node(int mode, double min_d, double max_d, bool invert, const std::string &reference) {
    json p;
    p["mode"] = mode;
    p["references"] = json::array({reference});
    p["remap"] = true;
    p["min_distance"] = min_d;
    p["max_distance"] = max_d;
    p["bias"] = 0.5;
    p["gain"] = 0.5;
    p["invert"] = invert;
    return json{{"shader", distance_shader}, {"params", p}};
}

// Adds input_color wired to "=mix" to the caller's params, overwriting any input_color they gave,
// so the network needs a node named mix.
json replace_alpha_node(json params) {
    params["input_color"] = "=mix";
    return json{{"shader", replace_alpha_shader}, {"params", params}};
}

// The mixer is switched from mixer_node's alpha_one to alpha_blend at amount 0.8. The grid's
// pattern colour has alpha 1.0 and its background 0.1.
json alpha_input_nodes() {
    json mix = mixer_node(mixer::mode::overlay, false);
    mix["params"]["alpha_mode"] = mixer::alpha_blend;
    mix["params"]["amount"] = 0.8;
    json top = grid_node(kind::grid, false, false, rgba(0.9, 0.3, 0.2, 1.0), rgba(0.9, 0.9, 0.3, 0.1), 0.2);
    return json{{"top", top}, {"base", base_checker()}, {"mix", mix}};
}

}  // namespace vek::gallery
