// The built-in gallery: the networks that show what the pack can do, drawn
// from the shaders' own lists of kinds and modes, rendered into one page.
#include "tools/swatch/gallery.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "shaders/distance/measures.h"
#include "shaders/grid_multiout/lattice.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/mixer.h"
#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "tools/swatch/atomic_write.h"
#include "tools/swatch/swatch.h"

namespace vek::swatch {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr const char *grid_shader = "Vek_Grid_MultiOut";
constexpr const char *mixer_shader = "Vek_Mixer";
constexpr const char *distance_shader = "Vek_Distance";
constexpr const char *replace_alpha_shader = "Vek_Replace_Alpha";

// The grid's pattern kinds, from the shader's own list.
struct PatternKind {
    int value;
    const char *name;
    bool solid;  // reads w: shown on a tilted slice so the third axis shows
};
// Built from the grid's own kind list by the X-macro: each entry takes the kind's number and its
// name as a string, and is solid when its form is `Distortion::solid`.
constexpr PatternKind pattern_kinds[] = {
#define VEK_GALLERY_KIND(number, name, form, function) \
    {number, #name, grid::Distortion::form == grid::Distortion::solid},
    VEK_GRID_PATTERN_KINDS(VEK_GALLERY_KIND)
#undef VEK_GALLERY_KIND
};
// Fails the build if the table's length differs from the grid's kind count.
static_assert(sizeof pattern_kinds / sizeof pattern_kinds[0] == grid::pattern_kind_count, "every grid kind shown");

// Kind numbers by name, for the networks that use one kind.
namespace kind {
// The same list makes `kind::name` equal the kind's number, so `kind::checker` names the number
// the grid shader uses.
enum : int {
#define VEK_GALLERY_KIND_NUMBER(number, name, form, function) name = number,
    VEK_GRID_PATTERN_KINDS(VEK_GALLERY_KIND_NUMBER)
#undef VEK_GALLERY_KIND_NUMBER
};
}  // namespace kind

// The overloads turn the grid's enumerations into the integers a network's parameters take.
int setting(grid::CoordinateSource source) { return static_cast<int>(source); }
int setting(grid::ComponentMode mode) { return static_cast<int>(mode); }
int setting(grid::Fade fade) { return static_cast<int>(fade); }

// A distance mode: a measure of the offset in a frame.
int distance_mode(distance::Frame frame, distance::Measure measure) {
    // Each frame owns a block of `measure_count` consecutive modes, starting at `first_mode`; the
    // frame picks the block and the measure the place in it.
    return distance::first_mode + static_cast<int>(frame) * distance::measure_count + static_cast<int>(measure);
}

json vec3(double x, double y, double z) { return json::array({x, y, z}); }
json rgba(double r, double g, double b, double a = 1.0) { return json::array({r, g, b, a}); }

json grid_node(int pattern, bool solid, bool distort, json pattern_color, json background_color, double cell = 0.25,
               double line = 0.2, double soft = 0.06) {
    // A checker's line width is the part of its two-cell period that is off: half a period gives even squares.
    if (pattern == kind::checker || pattern == kind::checker_3d) line = 0.5;
    json p;
    p["pattern"] = pattern;
    p["coordinate_source"] = setting(grid::CoordinateSource::object);
    p["cell_size"] = vec3(cell, cell, cell);
    p["line_width"] = vec3(cell * line, cell * line, cell * line);
    p["softness"] = vec3(cell * soft, cell * soft, cell * soft);
    p["bias"] = 0.5;
    p["gain"] = 0.5;
    p["pattern_color"] = std::move(pattern_color);
    p["background_color"] = std::move(background_color);
    p["output_scale"] = 1.0;
    p["scale_mode"] = setting(grid::ComponentMode::neutral);
    p["offset_mode"] = setting(grid::ComponentMode::neutral);
    // Solid kinds rotate by the vector only, with 30° and 40° about two axes, so the flat swatch
    // cuts the pattern at a slant and w varies across it.
    p["rotate_mode"] = setting(solid ? grid::ComponentMode::vector_only : grid::ComponentMode::neutral);
    if (solid) p["rotate_vector"] = vec3(30.0, 40.0, 0.0);
    p["distort"] = distort;
    // The amount and fade are written only when distortion is on; otherwise the network leaves
    // them unset.
    if (distort) {
        p["distort_amount"] = 0.4;
        p["distort_fade"] = setting(grid::Fade::cubic);
    }
    return json{{"shader", grid_shader}, {"params", p}};
}

// Instances are written only when there are any. With `ordered_json`, the dump keeps the order
// instances, nodes, output.
json network(json nodes, const std::string &output, json instances = json::object()) {
    json doc;
    if (!instances.empty()) doc["instances"] = std::move(instances);
    doc["nodes"] = std::move(nodes);
    doc["output"] = output;
    return doc;
}

// The two patterns the mixer pages lay over each other.
json top_stripes() {
    return grid_node(kind::stripes, false, false, rgba(0.95, 0.55, 0.1), rgba(0.2, 0.7, 0.9), 0.2, 0.45, 0.25);
}
json base_checker() {
    return grid_node(kind::checker, false, false, rgba(0.15, 0.2, 0.6), rgba(0.85, 0.85, 0.8), 0.25);
}

// Color1 is taken from the node "top" and color2 from "base", so a network using this node needs
// both. `amount` is a json value, so it can be a number or a connection such as "=dist".
json mixer_node(int mode, bool hsv, json amount = 1.0) {
    json p;
    p["color1"] = "=top.color";
    p["color2"] = "=base.color";
    p["mix_mode"] = mode;
    p["amount"] = std::move(amount);
    p["use_hsv"] = hsv;
    p["alpha_mode"] = mixer::alpha_one;
    return json{{"shader", mixer_shader}, {"params", p}};
}

// The references name the instance "ref", which `reference_instance` supplies.
json distance_node(int mode, double min_d, double max_d, bool invert = false) {
    json p;
    p["mode"] = mode;
    p["references"] = json::array({"ref"});
    p["remap"] = true;
    p["min_distance"] = min_d;
    p["max_distance"] = max_d;
    p["bias"] = 0.5;
    p["gain"] = 0.5;
    p["invert"] = invert;
    return json{{"shader", distance_shader}, {"params", p}};
}

// The instance sits at (0.5, 0.5, 0) with a uniform scale; a scale of 2 is used by the
// reference-frame view.
json reference_instance(double scale = 1.0) {
    return json{{"ref", json{{"translate", vec3(0.5, 0.5, 0.0)}, {"rotate", vec3(0, 0, 0)},
                             {"scale", vec3(scale, scale, scale)}}}};
}

// The input colour is always connected to the node "mix", over whatever the caller's params set.
json replace_alpha_node(json params) {
    params["input_color"] = "=mix";
    return json{{"shader", replace_alpha_shader}, {"params", params}};
}

// Replaces <, >, & and " with their entities and copies every other byte as it is.
std::string html_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

// When the running program sits in a folder named "bin", the gallery goes beside that folder: for
// example /opt/vek/bin/swatch gives /opt/vek/gallery. Otherwise, or when the link cannot be read,
// the result is the relative "swatch-gallery".
std::string default_gallery_directory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.parent_path().filename() == "bin") return (exe.parent_path().parent_path() / "gallery").string();
    return "swatch-gallery";
}

// The order here is the page's order. `render_gallery` matches items to sections by exact title,
// so each item's `section` string must equal a title here.
std::vector<GallerySection> gallery_sections() {
    return {
        {"Grid patterns", "Vek_Grid_MultiOut, every pattern kind; solid kinds on a slice tilted by the rotate group."},
        {"Grid patterns with distortion", "The same kinds displaced by lattice value noise (amount 0.4, cubic fade)."},
        {"Mixer modes in RGB", "Vek_Mixer: orange stripes (top) over a blue checker (base), amount 1."},
        {"Mixer modes in HSV", "The same pair mixed in hue, saturation and value."},
        {"Distance", "Vek_Distance around an instance at the swatch's centre, remapped to a 0-to-1 gradient."},
        {"Replace alpha", "Vek_Replace_Alpha over a mixer result; the page's checkerboard shows through the alpha."},
        {"Networks", "All four shaders connected."},
    };
}

std::vector<GalleryItem> gallery_items() {
    std::vector<GalleryItem> items;
    const json warm = rgba(0.95, 0.75, 0.2), deep = rgba(0.1, 0.15, 0.35);
    // Two passes over every kind, plain then distorted. Labels are "number name" and stems "grid_"
    // or "grid_distorted_" plus the name.
    for (bool distort : {false, true})
        for (const PatternKind &k : pattern_kinds) {
            GalleryItem it;
            it.section = distort ? "Grid patterns with distortion" : "Grid patterns";
            it.label = std::to_string(k.value) + " " + k.name;
            it.stem = std::string(distort ? "grid_distorted_" : "grid_") + k.name;
            it.shaders = {grid_shader};
            it.network = network(json{{"grid", grid_node(k.value, k.solid, distort, warm, deep)}}, "grid.color");
            items.push_back(std::move(it));
        }
    for (bool hsv : {false, true}) {
        // normal, then every formula mode of the mixer's list, numbered on from it.
        for (int mode = mixer::mode::normal; mode <= mixer::formula_mode_count; ++mode) {
            GalleryItem it;
            it.section = hsv ? "Mixer modes in HSV" : "Mixer modes in RGB";
            it.label = std::to_string(mode) + " " + mixer::mix_mode_name(mode);
            it.stem = std::string(hsv ? "mix_hsv_" : "mix_rgb_") + mixer::mix_mode_name(mode);
            it.shaders = {grid_shader, mixer_shader};
            it.network = network(json{{"top", top_stripes()}, {"base", base_checker()}, {"mix", mixer_node(mode, hsv)}},
                                 "mix");
            items.push_back(std::move(it));
        }
        // Only the RGB pass adds the modes weighted by the top's alpha.
        if (hsv) continue;
        // The weightings by the top's alpha, over a top that has one.
        for (int mode : {mixer::mode::normal_by_top_alpha, mixer::mode::normal_by_top_transparency}) {
            GalleryItem it;
            it.section = "Mixer modes in RGB";
            it.label = std::to_string(mode) + " " + mixer::mix_mode_name(mode);
            // These stems carry the mode's number, not its name.
            it.stem = std::string("mix_rgb_") + std::to_string(mode);
            it.shaders = {grid_shader, mixer_shader};
            // The background of the top pattern has alpha 0.25, so the weighting by the top's
            // alpha has something to show.
            json top = grid_node(kind::stripes, false, false, rgba(0.95, 0.55, 0.1, 1.0), rgba(0.2, 0.7, 0.9, 0.25),
                                 0.2, 0.45, 0.25);
            it.network = network(json{{"top", top}, {"base", base_checker()}, {"mix", mixer_node(mode, false)}}, "mix");
            items.push_back(std::move(it));
        }
    }
    struct DistanceView {
        const char *label;  // after the mode's number
        const char *stem;
        int mode;
        double min_d, max_d, scale;
        bool invert;
    };
    using distance::Frame;
    using distance::Measure;
    // The signed Y view remaps from -0.5 to 0.5, so offsets on both sides of the reference fall
    // inside the range. The last view scales the reference by 2 and measures in its frame.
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
        it.network = network(json{{"dist", distance_node(v.mode, v.min_d, v.max_d, v.invert)}}, "dist",
                             reference_instance(v.scale));
        items.push_back(std::move(it));
    }
    struct AlphaView {
        const char *label;
        const char *stem;
        json params;
    };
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
        // Overlay with a blend alpha at amount 0.8, over a top whose background has alpha 0.1,
        // gives a result with partial alpha for the replace-alpha views to work on.
        json mix = mixer_node(mixer::mode::overlay, false);
        mix["params"]["alpha_mode"] = mixer::alpha_blend;
        mix["params"]["amount"] = 0.8;
        json top = grid_node(kind::grid, false, false, rgba(0.9, 0.3, 0.2, 1.0), rgba(0.9, 0.9, 0.3, 0.1), 0.2);
        it.network = network(json{{"top", top}, {"base", base_checker()}, {"mix", mix}, {"alpha", replace_alpha_node(v.params)}},
                             "alpha");
        items.push_back(std::move(it));
    }
    {
        GalleryItem it;
        it.section = "Networks";
        it.label = "distance drives the mixer's amount, replace-alpha averages";
        it.stem = "network_all";
        it.shaders = {grid_shader, mixer_shader, distance_shader, replace_alpha_shader};
        // The mixer's amount is connected to the distance node, so the distance gradient weights
        // the multiply.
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

std::string render_gallery(const GalleryOptions &options) {
    // Fails at once when no plug-in is found, naming the search path, or "(no search path)" when
    // it is empty.
    const std::vector<std::string> found = host::find_shaders(options.search_path);
    const std::set<std::string> available(found.begin(), found.end());
    if (available.empty()) {
        std::string where;
        for (const auto &d : options.search_path) where += " " + d;
        throw std::runtime_error("no plug-in with its declaration found in" + (where.empty() ? std::string(" (no search path)") : where));
    }
    fs::create_directories(options.directory);
    Swatch swatch;
    swatch.width = swatch.height = options.size;
    swatch.samples = options.samples;
    host::LoadOptions load;
    load.search_path = options.search_path;

    struct Rendered {
        const GalleryItem *item;
        std::vector<std::string> files;
    };
    const std::vector<GalleryItem> items = gallery_items();
    std::vector<Rendered> rendered;
    std::set<std::string> missing;
    const auto start = std::chrono::steady_clock::now();
    // Items that need a plug-in that was not found are skipped and their shaders gathered for the
    // page's note. Each other item is loaded under the name "gallery:" plus its stem, rendered and
    // written.
    for (const GalleryItem &item : items) {
        bool ready = true;
        for (const std::string &s : item.shaders)
            if (!available.count(s)) {
                missing.insert(s);
                ready = false;
            }
        if (!ready) continue;
        const auto net = host::Network::load_text(item.network.dump(), "gallery:" + item.stem, load);
        const Image image = render_network(*net, swatch, options.threads);
        const fs::path target = fs::path(options.directory) / (item.stem + ".png");
        std::vector<std::string> files;
        // `write_image` may return several files for one picture; only their file names are kept,
        // since the page sits in the same folder.
        for (const std::string &f : write_image(target.string(), image)) files.push_back(fs::path(f).filename().string());
        rendered.push_back({&item, files});
    }
    // The time counts only the built-in items, not the extras rendered below.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vek shader pack gallery</title>\n"
            "<style>body{font-family:sans-serif;margin:1.5em;background:#fafafa}"
            "section{display:flex;flex-wrap:wrap;gap:12px}"
            "figure{margin:0;width:" << options.size + 8 << "px;font-size:11px}"
            "img{display:block;image-rendering:pixelated;"
            "background:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}"
            "figcaption{margin-top:3px;word-wrap:break-word}</style></head><body>\n"
            "<h1>Vek shader pack gallery</h1>\n<p>"
         << rendered.size() << " swatches of " << options.size << "&times;" << options.size << " pixels, "
         << options.samples << "&times;" << options.samples << " samples per pixel, rendered by the stand-in host in "
         << static_cast<int>(seconds * 1000 + 0.5) << " ms.</p>\n";
    if (!missing.empty()) {
        html << "<p><strong>Not shown, plug-ins not found:</strong>";
        for (const auto &m : missing) html << " " << html_escape(m);
        html << "</p>\n";
    }
    // A section with no rendered item is left out entirely, heading included.
    for (const GallerySection &section : gallery_sections()) {
        bool any = false;
        for (const Rendered &r : rendered) any = any || r.item->section == section.title;
        if (!any) continue;
        html << "<h2>" << html_escape(section.title) << "</h2>\n<p>" << html_escape(section.note) << "</p>\n<section>\n";
        for (const Rendered &r : rendered) {
            if (r.item->section != section.title) continue;
            for (std::size_t i = 0; i < r.files.size(); ++i) {
                html << "<figure><img src=\"" << html_escape(r.files[i]) << "\" width=\"" << options.size
                     << "\" height=\"" << options.size << "\" alt=\"" << html_escape(r.item->label) << "\"><figcaption>"
                     << html_escape(r.item->label);
                // Files after the first get a caption suffix taken from their inner extension:
                // "mix.alpha.png" has stem "mix.alpha", extension ".alpha", and the suffix
                // "alpha".
                if (i > 0) html << " (" << html_escape(fs::path(r.files[i]).stem().extension().string().substr(1)) << ")";
                html << "</figcaption></figure>\n";
            }
        }
        html << "</section>\n";
    }
    // Each extra renders its own figures. A failure becomes a "Not shown" paragraph with its
    // message, and the page goes on with the next extra.
    for (const GalleryExtra &extra : options.extras) {
        html << "<h2>" << html_escape(extra.title) << "</h2>\n<p>" << html_escape(extra.note) << "</p>\n";
        std::vector<GalleryFigure> figures;
        try {
            figures = extra.make(options.directory, options.search_path, options.threads);
        } catch (const std::exception &e) {
            html << "<p><strong>Not shown:</strong> " << html_escape(e.what()) << "</p>\n";
            continue;
        }
        html << "<section>\n";
        for (const GalleryFigure &f : figures)
            html << "<figure style=\"width:" << f.width + 8 << "px\"><img src=\"" << html_escape(f.file) << "\" width=\""
                 << f.width << "\" height=\"" << f.height << "\" alt=\"" << html_escape(f.caption) << "\"><figcaption>"
                 << html_escape(f.caption) << "</figcaption></figure>\n";
        html << "</section>\n";
    }
    html << "</body></html>\n";

    const fs::path page = fs::path(options.directory) / "index.html";
    // The page is written to a temporary name and handed to `write_atomically`; a failed stream
    // throws before that.
    write_atomically(page.string(), [&](const std::string &tmp) {
        std::ofstream out(tmp);
        out << html.str();
        if (!out) throw std::runtime_error("cannot write " + page.string());
    });
    // Returns the page's absolute, normalised path.
    return fs::absolute(page).lexically_normal().string();
}

}  // namespace vek::swatch
