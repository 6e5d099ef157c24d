// `vek render`: renders a scene file (or a network as a swatch scene) into an
// EXR of every channel, a PNG of the lit image, or an EXR of a region.
#include "tools/vek/commands.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_files.h"
#include "render/film.h"
#include "render/frame_fingerprint.h"
#include "render/region_file.h"
#include "scene/scene.h"
#include "stand_in_host/messages.h"
#include "tools/cli/options.h"

namespace vek::cli {

using namespace vek::render;

namespace {

struct RenderArguments {
    std::string scene_file, output, size = "640x480";
    Settings settings;
    std::vector<std::string> plugin_dirs;
    std::vector<int> region;
    std::string exr_compression;  // empty: the default of a part or of a whole frame
    bool quiet = false;
};

// A scene without lights renders, but in its ambient light alone: flat, which
// a user who forgot the lights would not expect.
void warn_when_unlit(const scene::Scene &scene, const Settings &settings) {
    if (settings.unlit || scene.swatch || !scene.lights.empty()) return;
    host::warn(scene.file + ": the scene has no lights: it is lit by its ambient light alone");
}

int run_render(RenderArguments a) {
    Settings &settings = a.settings;
    if (!cli::parse_size(a.size, settings.width, settings.height))
        throw RenderError("--size must be WxH, e.g. 640x480, got \"" + a.size + "\"");
    const std::string extension = std::filesystem::path(a.output).extension().string();
    if (extension != ".exr" && extension != ".png")
        throw RenderError(a.output + ": the output must end in .exr or .png");
    image::check_output_path(a.output);
    if (!a.region.empty()) {
        if (extension != ".exr") throw RenderError(a.output + ": a region is written to an .exr file");
        settings.region = {a.region[0], a.region[1], a.region[2], a.region[3]};
        // An empty region would mean the whole frame: refuse it here.
        if (a.region[2] <= a.region[0] || a.region[3] <= a.region[1])
            throw RenderError("--region must be x0 y0 x1 y1 with x0 < x1 and y0 < y1");
    }
    const image::ExrCompression compression = exr_compression_or(
        a.exr_compression, a.region.empty() ? image::ExrOptions{}.compression : default_region_compression);
    scene::ReadOptions options;
    options.search_path = search_path_or_default(a.plugin_dirs);
    const scene::Scene scene = scene::read_scene(a.scene_file, options);
    settings.lit_only = extension == ".png";  // a PNG shows the lit image alone
    check_settings(scene, settings);
    warn_when_unlit(scene, settings);
    settings.progress = !a.quiet;
    // A part's fingerprint is taken before the render, from the files as read.
    const FrameFingerprint fingerprint =
        a.region.empty() ? FrameFingerprint{} : frame_fingerprint(scene, settings, options.search_path);
    const image::Image image = render_scene(scene, settings);
    if (!a.region.empty())
        write_region_exr(a.output, image, settings.width, settings.height, settings.region, fingerprint.items,
                         compression);
    else if (extension == ".exr") image::write_exr(a.output, image, image::ExrOptions{compression});
    else image::write_png(a.output, image);
    return 0;
}

}  // namespace

void add_render_command(CLI::App &vek, cli::Outcome &outcome) {
    auto a = std::make_shared<RenderArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "render", "Renders a scene file with the stand-in host",
                                   [a] { return run_render(*a); });
    c->add_option("scene", a->scene_file, "Scene file (JSON), or a network file rendered as a swatch scene")
        ->required();
    c->add_option("-o,--output", a->output, "Output image: .exr (every channel) or .png (the lit image)")->required();
    c->add_option("--size", a->size, "Image size WxH (default 640x480)");
    c->add_option("--samples", a->settings.samples, "Samples per pixel along each axis (default 1)");
    add_threads_option(*c, a->settings.threads);
    c->add_flag("--unlit", a->settings.unlit, "The materials' colours exactly as computed, without lights");
    c->add_option("--region", a->region,
                  "Render only pixels x0 y0 to x1 y1 (exclusive) into an EXR of that region; `vek merge` joins "
                  "such files")
        ->expected(4);
    c->add_option("--exr-compression", a->exr_compression,
                  "EXR compression, all lossless: none (the whole frame's default: the fastest to write), zip "
                  "(a region's default: the fastest that packs well, for parts copied between machines), zips, "
                  "rle, piz");
    add_plugins_option(*c, a->plugin_dirs);
    c->add_flag("-q,--quiet", a->quiet, "No progress bar");
}

}  // namespace vek::cli
