// Rendering the reference's pictures with the swatch renderer's library.
#include "tools/docs/pictures.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "scene/scene.h"
#include "stand_in_host/network.h"
#include "tools/render/film.h"
#include "tools/swatch/image.h"
#include "tools/swatch/swatch.h"

namespace vek::docs {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The checkerboard behind see-through pictures: two greys (linear), squares
// of this many pixels.
constexpr float checker_light = 0.6f;
// Linear values, blended as they are with the swatch's linear channels; light and dark alternate
// in squares of checker_square pixels.
constexpr float checker_dark = 0.25f;
constexpr int checker_square = 8;

// Squares alternate by the parity of the summed square indices: with 8-pixel squares, pixel (3,
// 10) lies in square (0, 1), sum 1, so dark, and pixel (9, 10) in square (1, 1), sum 2, so light.
float checker_at(int x, int y) { return ((x / checker_square + y / checker_square) % 2) ? checker_dark : checker_light; }

// Offsets of the named channels within one pixel's floats; shown_pixel reads a negative index as a
// channel the image does not have.
struct ChannelIndices {
    int r, g, b, a, opacity;
};

// Looked up by name once per image rather than once per pixel; render_shown uses the result for
// every pixel of that image.
ChannelIndices indices_of(const swatch::Image &image) {
    return {image.find("R"), image.find("G"), image.find("B"), image.find("A"), image.find("opacity")};
}

// One pixel of a swatch as the view shows it, in linear red, green and blue.
void shown_pixel(const float *p, const ChannelIndices &c, View view, int x, int y, float out[3]) {
    // A missing channel falls back to a given value. Alpha and opacity fall back to 1, so an image
    // without them counts as fully covering. Colour falls back to channel 0, so a one-channel
    // swatch shows as grey.
    const auto at = [p](int i, float otherwise) { return i >= 0 ? p[i] : otherwise; };
    switch (view) {
    case View::grey:
        // The grey view reads channel 0 whatever its name, as for a single-number output such as a
        // distance.
        out[0] = out[1] = out[2] = p[0];
        return;
    case View::alpha:
        out[0] = out[1] = out[2] = at(c.a, 1.0f);
        return;
    case View::color:
        for (int i = 0; i < 3; ++i) out[i] = at(i == 0 ? c.r : i == 1 ? c.g : c.b, p[0]);
        return;
    case View::color_on_checker:
    case View::opacity_on_checker: {
        // Over the checker each channel is v × cover + k × (1 - cover). For example, red 1 with
        // cover 0.25 over a light square gives 0.25 + 0.6 × 0.75 = 0.7. color_on_checker takes
        // cover from alpha and opacity_on_checker from the "opacity" channel.
        const float k = checker_at(x, y);
        const float cover = view == View::color_on_checker ? at(c.a, 1.0f) : at(c.opacity, 1.0f);
        for (int i = 0; i < 3; ++i) {
            const float v = at(i == 0 ? c.r : i == 1 ? c.g : c.b, p[0]);
            out[i] = v * cover + k * (1.0f - cover);
        }
        return;
    }
    }
}

}  // namespace

// The network is taken by value, so the patches change a copy. The scene patch goes first, so
// params still land on top of any shown parameters the scene sets. A null patch is skipped because
// a null merge patch would replace the whole target with null. The non-const operator[] creates
// "nodes", "shown" and "params" when they are absent.
json shown_with(json network, const json &params, const json &scene) {
    if (!scene.is_null()) network.merge_patch(scene);
    if (!params.is_null()) network["nodes"]["shown"]["params"].merge_patch(params);
    return network;
}

// Only the network's nodes and output become the sphere's material; its other keys, such as
// instances, object or swatch, are left out. at() throws when either key is missing.
json shader_ball(const json &network) {
    json material = json::object();
    material["nodes"] = network.at("nodes");
    material["output"] = network.at("output");
    json scene = json::parse(R"({
      "camera": { "type": "perspective", "position": [0, 1.3, 3.6], "look_at": [0, 0.55, 0], "up": [0, 1, 0], "fov": 30 },
      "objects": { "ball": { "type": "sphere", "radius": 0.6 }, "floor": { "type": "plane" } },
      "materials": {
        "floor": { "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6,
          "cell_size": [0.05, 0.05, 0.05], "line_width": [0.025, 0.025, 0.025],
          "pattern_color": [0.5, 0.5, 0.5, 1], "background_color": [0.3, 0.3, 0.3, 1] } } }, "output": "g.color" }
      },
      "instances": {
        "ball1": { "object": "ball", "material": "shown", "translate": [0, 0.6, 0], "rotate": [0, -30, 0] },
        "ground": { "object": "floor", "material": "floor", "rotate": [-90, 0, 0], "scale": [4, 4, 4] },
        "target": { "translate": [0.35, 0.85, 0.45] }
      },
      "lights": [ { "type": "distant", "direction": [-0.6, -1, -0.5], "color": [1, 0.97, 0.9], "intensity": 0.9 },
                  { "type": "point", "position": [2, 3, 3], "color": [0.8, 0.9, 1], "intensity": 6 } ],
      "background": [0.05, 0.06, 0.09, 1],
      "ambient": [0.15, 0.15, 0.17]
    })");
    // Added after parsing under the name the ball1 instance in the text above asks for; the two
    // names must stay the same.
    scene["materials"]["shown"] = std::move(material);
    return scene;
}

namespace {

// Renders every picture as the page shows it and hands each, with its index,
// to `deliver` on the thread that rendered it.
void render_shown(const std::vector<Picture> &pictures, const PictureSettings &settings,
                  const std::function<void(std::size_t, const swatch::Image &)> &deliver) {
    // Exactly one pointer is set per job, and job j belongs to picture j, which the parallel loop
    // and deliver rely on.
    struct Job {
        std::unique_ptr<host::Network> network;  // or
        std::unique_ptr<scene::Scene> scene;
    };
    // Read every network first, one after the other, as loading opens the
    // plug-ins: a fault shows before any picture is written.
    std::vector<Job> jobs;
    host::LoadOptions load;
    load.search_path = settings.search_path;
    scene::ReadOptions read;
    read.search_path = settings.search_path;
    // A picture with a non-null scene is read as a scene and its network is ignored; otherwise the
    // network is loaded. Both readers take text, so the JSON is dumped back to a string, with the
    // picture's file name passed alongside.
    for (const Picture &p : pictures) {
        if (!p.scene.is_null()) {
            jobs.push_back({nullptr, std::make_unique<scene::Scene>(scene::read_scene_text(p.scene.dump(), p.file, read))});
            continue;
        }
        // load is reused for every network, so output is set again for each picture rather than
        // carried over from the one before.
        load.output = p.output;
        jobs.push_back({host::Network::load_text(p.network.dump(), p.file, load), nullptr});
    }

    // Each picture is small: they are rendered side by side, one thread each,
    // and each written as the page shows it, opaque.
    tbb::task_arena arena(settings.threads > 0 ? settings.threads : tbb::task_arena::automatic);
    // parallel_for runs inside the arena so that the thread limit from the settings holds. Each
    // picture then renders on one thread, through r.threads = 1 and the 1 passed to
    // render_network, since the parallelism is across pictures.
    arena.execute([&] {
        tbb::parallel_for(std::size_t{0}, jobs.size(), [&](std::size_t j) {
            const Picture &p = pictures[j];
            // A picture's own size wins when above 0: size 0 with the settings' 64 gives a 64 × 64
            // picture.
            const int side = p.size > 0 ? p.size : settings.size;
            swatch::Image image;
            if (jobs[j].scene) {
                render::Settings r;
                r.width = r.height = side;
                r.samples = settings.samples;
                r.threads = 1;
                image = render::render_scene(*jobs[j].scene, r);
            } else {
                // The network may lay the swatch over another part of the plane;
                // its size and sampling are the reference's.
                swatch::Swatch s = swatch::swatch_from_document(*jobs[j].network, swatch::Swatch{});
                s.width = s.height = side;
                s.samples = settings.samples;
                image = swatch::render_network(*jobs[j].network, s, 1);
            }
            // Always four channels; shown_pixel fills only red, green and blue, and alpha is then
            // set to 1 so that the written picture is opaque.
            swatch::Image shown(side, side, {"R", "G", "B", "A"});
            const ChannelIndices c = indices_of(image);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    float *out = shown.at(x, y);
                    shown_pixel(image.at(x, y), c, p.view, x, y, out);
                    out[3] = 1.0f;
                }
            // Called from worker threads at the same time for different j, so deliver must only
            // touch what belongs to index j.
            deliver(j, shown);
        });
    });
}

}  // namespace

// Directories are created per picture because a file name may hold subfolders of folder.
void render_pictures(const std::vector<Picture> &pictures, const std::string &folder,
                     const PictureSettings &settings) {
    render_shown(pictures, settings, [&](std::size_t i, const swatch::Image &shown) {
        const fs::path target = fs::path(folder) / pictures[i].file;
        fs::create_directories(target.parent_path());
        swatch::write_png(target.string(), shown);
    });
}

// out is sized before rendering, so concurrent deliveries each assign their own existing element
// and the vector never grows while threads write.
std::vector<std::vector<unsigned char>> picture_pngs(const std::vector<Picture> &pictures,
                                                     const PictureSettings &settings) {
    std::vector<std::vector<unsigned char>> out(pictures.size());
    render_shown(pictures, settings,
                 [&](std::size_t i, const swatch::Image &shown) { out[i] = swatch::encode_png(shown); });
    return out;
}

}  // namespace vek::docs
