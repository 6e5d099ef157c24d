// The gallery on the swatch: the networks that show what the pack can do,
// drawn from the shaders' own lists of kinds and modes.
#include <string>

#include "tools/gallery/gallery.h"
#include "tools/gallery/nodes.h"

namespace vek::gallery {

namespace {

// The distance networks' one reference is keyed "ref" to match distance_node's default reference.
// It is placed at (0.5, 0.5, 0), unrotated, with a uniform scale that only the reference-frame
// view sets to 2.
json reference_instance(double scale = 1.0) {
    return json{{"ref", json{{"translate", vec3(0.5, 0.5, 0.0)}, {"rotate", vec3(0, 0, 0)},
                             {"scale", vec3(scale, scale, scale)}}}};
}

}  // namespace

// Builds the items in a fixed order: grids plain then distorted, mixer modes in RGB then HSV,
// distance views, replace-alpha views, then the combined network. Each item lists in `shaders` the
// plug-ins its network needs, which callers such as the tests check against the built plug-ins.
std::vector<GalleryItem> swatch_items() {
    std::vector<GalleryItem> items;
    const json warm = rgba(0.95, 0.75, 0.2), deep = rgba(0.1, 0.15, 0.35);
    // Two passes over every pattern kind, so each kind appears twice; the stem prefix differs per
    // pass, keeping the two stems of a kind apart.
    for (bool distort : {false, true})
        for (const PatternKind &k : pattern_kinds) {
            GalleryItem it;
            it.section = distort ? "Grid patterns with distortion" : "Grid patterns";
            it.label = std::to_string(k.value) + " " + k.name;
            it.stem = std::string(distort ? "grid_distorted_" : "grid_") + k.name;
            it.shaders = {grid_shader};
            // k.solid tilts the solid kinds here so their third axis shows on the swatch, where
            // the geometry items pass false.
            it.network = network(json{{"grid", grid_node(k.value, k.solid, distort, warm, deep)}}, "grid.color");
            items.push_back(std::move(it));
        }
    for (bool hsv : {false, true}) {
        // normal, then every formula mode of the mixer's list, numbered on from it.
        for (int mode = mixer::mode::normal; mode <= mixer::formula_mode_count; ++mode) {
            GalleryItem it;
            it.section = hsv ? "Mixer modes in HSV" : "Mixer modes in RGB";
            it.label = std::to_string(mode) + " " + mixer::mix_mode_name(mode);
            // These stems are built from the mode's name, while the alpha-weighted modes below
            // build theirs from the mode's number.
            it.stem = std::string(hsv ? "mix_hsv_" : "mix_rgb_") + mixer::mix_mode_name(mode);
            it.shaders = {grid_shader, mixer_shader};
            it.network = network(json{{"top", top_stripes()}, {"base", base_checker()}, {"mix", mixer_node(mode, hsv)}},
                                 "mix");
            items.push_back(std::move(it));
        }
        // The alpha-weighted modes are added once, in the RGB pass; the HSV pass ends after its
        // formula modes.
        if (hsv) continue;
        // The weightings by the top's alpha, over a top that has one.
        for (int mode : {mixer::mode::normal_by_top_alpha, mixer::mode::normal_by_top_transparency}) {
            GalleryItem it;
            it.section = "Mixer modes in RGB";
            it.label = std::to_string(mode) + " " + mixer::mix_mode_name(mode);
            it.stem = std::string("mix_rgb_") + std::to_string(mode);
            it.shaders = {grid_shader, mixer_shader};
            // The same stripes as top_stripes(), but the background's alpha is 0.25 instead of
            // 1.0, so the top's alpha varies across the swatch for the weightings to follow.
            json top = grid_node(kind::stripes, false, false, rgba(0.95, 0.55, 0.1, 1.0), rgba(0.2, 0.7, 0.9, 0.25),
                                 0.2, 0.45, 0.25);
            it.network = network(json{{"top", top}, {"base", base_checker()}, {"mix", mixer_node(mode, false)}}, "mix");
            items.push_back(std::move(it));
        }
    }
    // `mode` joins a frame and a measure through distance_mode. min_d and max_d are the remap
    // range, and `scale` is the reference instance's uniform scale.
    struct DistanceView {
        const char *label;  // after the mode's number
        const char *stem;
        int mode;
        double min_d, max_d, scale;
        bool invert;
    };
    using distance::Frame;
    using distance::Measure;
    // Most views ramp from 0, but the signed Y view ramps over [-0.5, 0.5], so a point level with
    // the reference's centre sits in the middle of its range.
    const DistanceView views[] = {
        {"full distance, world", "distance_full", distance_mode(Frame::world, Measure::full), 0.0, 0.5, 1.0, false},
        {"full distance, inverted", "distance_full_inverted", distance_mode(Frame::world, Measure::full), 0.0, 0.5,
         1.0, true},
        {"absolute X offset", "distance_abs_x", distance_mode(Frame::world, Measure::abs_x), 0.0, 0.5, 1.0, false},
        {"signed Y offset", "distance_signed_y", distance_mode(Frame::world, Measure::signed_y), -0.5, 0.5, 1.0,
         false},
        {"full distance, reference scaled by 2", "distance_reference_frame",
         distance_mode(Frame::reference, Measure::full), 0.0, 0.5, 2.0, false},
    };
    for (const DistanceView &v : views) {
        GalleryItem it;
        it.section = "Distance";
        it.label = std::to_string(v.mode) + " " + v.label;
        it.stem = v.stem;
        it.shaders = {distance_shader};
        // reference_instance(v.scale) supplies the "ref" that distance_node measures from by
        // default.
        it.network = network(json{{"dist", distance_node(v.mode, v.min_d, v.max_d, v.invert)}}, "dist",
                             reference_instance(v.scale));
        items.push_back(std::move(it));
    }
    struct AlphaView {
        const char *label;
        const char *stem;
        json params;
    };
    // Each view sets only the replace-alpha params it shows; replace_alpha_node adds the input
    // wiring.
    const AlphaView alpha_views[] = {
        {"fixed alpha 0.5", "alpha_fixed", json{{"alpha", 0.5}}},
        {"average of red, green, blue", "alpha_average", json{{"average_alpha", true}}},
        {"alpha shown as grey", "alpha_as_rgb", json{{"alpha", 1.0}, {"alpha_as_rgb", true}}},
        {"pass-through", "alpha_pass_through", json{{"alpha", 0.0}, {"pass_through", true}}},
        {"opacity 0.25 handed to the host", "alpha_opacity",
         json{{"alpha", 1.0}, {"set_opacity", true}, {"opacity", 0.25}}},
    };
    for (const AlphaView &v : alpha_views) {
        GalleryItem it;
        it.section = "Replace alpha";
        it.label = v.label;
        it.stem = v.stem;
        it.shaders = {grid_shader, mixer_shader, replace_alpha_shader};
        // A fresh copy of the shared input nodes for each view, with the alpha node added as a
        // fourth key that is also the network's output.
        json nodes = alpha_input_nodes();
        nodes["alpha"] = replace_alpha_node(v.params);
        it.network = network(std::move(nodes), "alpha");
        items.push_back(std::move(it));
    }
    {
        GalleryItem it;
        it.section = "Networks";
        it.label = "distance drives the mixer's amount, replace-alpha averages";
        it.stem = "network_all";
        it.shaders = {grid_shader, mixer_shader, distance_shader, replace_alpha_shader};
        // The amount is the connection "=dist", so the multiply's strength follows the inverted
        // distance remapped from [0.1, 0.6]. The chain ends at the averaging replace-alpha node,
        // which the network names as its output.
        json mix = mixer_node(mixer::mode::multiply, false, "=dist");
        json top = grid_node(kind::bricks, false, true, rgba(0.8, 0.3, 0.2), rgba(0.7, 0.7, 0.65), 0.2);
        it.network = network(json{{"top", top},
                                  {"base", base_checker()},
                                  {"dist", distance_node(distance_mode(distance::Frame::world,
                                                                       distance::Measure::full),
                                                         0.1, 0.6, true)},
                                  {"mix", mix},
                                  {"alpha", replace_alpha_node(json{{"average_alpha", true}})}},
                             "alpha", reference_instance());
        items.push_back(std::move(it));
    }
    return items;
}

}  // namespace vek::gallery
