// The gallery's baking pictures: a torus written as an OBJ with its own
// texture layout (around the ring in u, across it in v), a material of bricks
// in object space near a locator and blue away from it, baked into a map;
// then a scene of the same torus whose material is that map, rendered.
#include "tools/gallery/baking.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bake/baker.h"
#include "bake/map_files.h"
#include "render/film.h"
#include "scene/scene.h"

namespace vek::gallery {

namespace fs = std::filesystem;

namespace {

// The side of the baked map in texels, which the map picture's caption also quotes.
constexpr int map_side = 256;
constexpr int render_side = 256;
// Segments around the ring (u) and around the tube (v), giving (48 + 1) x (24 + 1) = 1225 vertices
// and 48 x 24 = 1152 quads.
constexpr int ring_steps = 48, tube_steps = 24;
constexpr double major_radius = 1.0, minor_radius = 0.4;

// Builds the torus as OBJ text lying in the x-z plane with y up. Here a is the angle around the
// ring, b the angle around the tube, and r a point's distance from the y axis. The seam rows (i =
// 0 and i = ring_steps, j = 0 and j = tube_steps) repeat their positions, so u and v run from 0 to
// 1 without wrapping.
std::string torus_obj() {
    const double two_pi = 6.283185307179586;
    std::ostringstream obj;
    // Nine significant digits per number.
    obj.precision(9);
    for (int i = 0; i <= ring_steps; ++i)
        for (int j = 0; j <= tube_steps; ++j) {
            const double a = two_pi * i / ring_steps, b = two_pi * j / tube_steps;
            const double r = major_radius + minor_radius * std::cos(b);
            obj << "v " << r * std::cos(a) << " " << minor_radius * std::sin(b) << " " << r * std::sin(a) << "\n";
            // The unit direction from the tube's centre circle out to the point.
            obj << "vn " << std::cos(b) * std::cos(a) << " " << std::sin(b) << " " << std::cos(b) * std::sin(a) << "\n";
            // Each vertex writes its v, vn and vt lines in the same order, so one index names all
            // three in a face.
            obj << "vt " << double(i) / ring_steps << " " << double(j) / tube_steps << "\n";
        }
    for (int i = 0; i < ring_steps; ++i)
        for (int j = 0; j < tube_steps; ++j) {
            obj << "f";
            for (const auto &d : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{1, 0}}) {
                // OBJ indices start at 1, and each ring row holds tube_steps + 1 vertices. For i =
                // 0, j = 0 the quad is 1, 2, 27, 26.
                const int v = (i + d.first) * (tube_steps + 1) + (j + d.second) + 1;
                obj << " " << v << "/" << v << "/" << v;
            }
            obj << "\n";
        }
    return obj.str();
}

// The stream's state is checked after writing, so both a file that cannot be opened and a failed
// write throw.
void write_text(const fs::path &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// This text closes the scene object it is appended to, so the text before it must end with a
// member and a comma. It gives the textured render its camera, one distant light, ambient light
// and background.
constexpr const char *lit_scene_tail = R"(
  "camera": { "position": [0, 2.6, 2.6], "look_at": [0, -0.1, 0], "fov": 42 },
  "lights": [ { "type": "distant", "direction": [-0.4, -1, -0.6], "intensity": 0.9 } ],
  "ambient": [0.25, 0.25, 0.25], "background": [0.93, 0.93, 0.9, 1] })";

}  // namespace

std::vector<BakedPicture> bake_pictures(const std::string &directory, const std::vector<std::string> &search_path,
                                        int threads) {
    // The scenes, the mesh and the EXR map go to bake/. Only the two pictures shown on the page go
    // to the gallery folder itself, so their bare file names work as the page's links.
    const fs::path folder = fs::path(directory) / "bake";
    fs::create_directories(folder);
    write_text(folder / "torus.obj", torus_obj());
    // The baking scene holds the torus instance "ring" with the mixed material, and "glow", an
    // instance with no object that the distance node measures from.
    write_text(folder / "baking.json", R"({
  "objects": { "torus": { "type": "mesh", "file": "torus.obj" } },
  "materials": { "bricks": {
    "nodes": {
      "bricks": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 11, "coordinate_source": 0,
        "cell_size": [0.3, 0.15, 0.3], "line_width": [0.03, 0.03, 0.03],
        "pattern_color": [0.75, 0.3, 0.2, 1], "background_color": [0.9, 0.88, 0.8, 1] } },
      "near": { "shader": "Vek_Distance", "params": { "mode": 1, "references": ["glow"], "remap": true,
        "min_distance": 0.3, "max_distance": 1.6 } },
      "mix": { "shader": "Vek_Mixer", "params": { "color1": [0.1, 0.35, 0.9, 1], "color2": "=bricks.color",
        "amount": "=near", "mix_mode": 0 } } },
    "output": "mix" } },
  "instances": { "ring": { "object": "torus", "material": "bricks" }, "glow": { "translate": [1, 0.5, 0.3] } } })");
    scene::ReadOptions read;
    read.search_path = search_path;
    // Read from its file in bake/, next to the torus.obj it names.
    const scene::Scene baking = scene::read_scene((folder / "baking.json").string(), read);
    bake::BakeSettings settings;
    settings.width = settings.height = map_side;
    // Per axis: 2 x 2 samples per texel, as the caption says.
    settings.samples = 2;
    settings.threads = threads;
    const int ring = bake::bake_instance(baking, "ring");
    // The scene declares one material, so materials[0] is the network of "bricks". Only the first
    // tile's image is written out.
    const bake::BakeResult baked = bake::bake(baking, ring, *baking.materials[0].network, settings);
    const image::Image &map = baked.tiles.at(0).image;
    // This EXR copy is the file textured.json names. The PNG below is for the page, and the first
    // file that write_map reports is the one shown.
    bake::write_map((folder / "ring.exr").string(), map, bake::MapFormat{});
    const std::vector<std::string> map_files =
        bake::write_map((fs::path(directory) / "baked_map.png").string(), map, bake::MapFormat{});

    // The second scene shows the same torus with the baked image as its only material, lit by
    // lit_scene_tail.
    write_text(folder / "textured.json", std::string(R"({
  "objects": { "torus": { "type": "mesh", "file": "torus.obj" } },
  "materials": { "baked": { "image": "ring.exr" } },
  "instances": { "ring": { "object": "torus", "material": "baked" } },)") + lit_scene_tail);
    const scene::Scene textured = scene::read_scene((folder / "textured.json").string(), read);
    render::Settings view;
    view.width = view.height = render_side;
    // Per axis, as for the bake.
    view.samples = 2;
    view.threads = threads;
    const image::Image picture = render::render_scene(textured, view);
    const fs::path render_file = fs::path(directory) / "baked_render.png";
    image::write_png(render_file.string(), picture);

    // Two pictures, the map first, each with the caption and size its figure on the page needs.
    return {{fs::path(map_files.at(0)).filename().string(),
             "the map: bricks in object space near a locator, fading to blue away from it, baked over the torus's texture layout (" +
                 std::to_string(map_side) + " x " + std::to_string(map_side) + ", 2 x 2 samples per texel)",
             map_side, map_side},
            {render_file.filename().string(), "the torus rendered with only that map as its material", render_side,
             render_side}};
}

}  // namespace vek::gallery
