// vek_render: renders a scene file (or a network file, as a swatch scene)
// with the stand-in host into an EXR of every channel or a PNG of the lit
// image.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "scene/scene.h"
#include "tools/render/film.h"
#include "tools/swatch/image.h"
#include "tools/swatch/swatch.h"

using namespace vek;

namespace {

// "WxH": digits only, so a size beyond an int is refused rather than wrapped.
bool parse_size(const std::string &text, int &w, int &h) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 5 || text.size() - x - 1 > 5) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Renders a scene file with the stand-in host."};
    std::string scene_file, output, size = "640x480";
    render::Settings settings;
    std::vector<std::string> plugin_dirs;
    std::vector<int> region;
    bool quiet = false;
    app.add_option("scene", scene_file, "Scene file (JSON), or a network file rendered as a swatch scene")->required();
    app.add_option("-o,--output", output, "Output image: .exr (every channel) or .png (the lit image)")->required();
    app.add_option("--size", size, "Image size WxH (default 640x480)");
    app.add_option("--samples", settings.samples, "Samples per pixel along each axis (default 1)");
    app.add_option("--threads", settings.threads, "Threads (default: all)");
    app.add_flag("--unlit", settings.unlit, "The materials' colours exactly as computed, without lights");
    app.add_option("--region", region, "Render only pixels x0 y0 to x1 y1 (exclusive) into an EXR of that region; "
                                       "vek_merge joins such files")
        ->expected(4);
    app.add_option("--plugins", plugin_dirs, "Folders of plug-ins and their declarations (default: the build's)");
    app.add_flag("-q,--quiet", quiet, "No progress bar");
    CLI11_PARSE(app, argc, argv);

    try {
        if (!parse_size(size, settings.width, settings.height))
            throw render::RenderError("--size must be WxH, e.g. 640x480, got \"" + size + "\"");
        const std::string extension = std::filesystem::path(output).extension().string();
        if (extension != ".exr" && extension != ".png")
            throw render::RenderError(output + ": the output must end in .exr or .png");
        swatch::check_output_path(output);
        if (!region.empty()) {
            if (extension != ".exr") throw render::RenderError(output + ": a region is written to an .exr file");
            settings.region = {region[0], region[1], region[2], region[3]};
            // An empty region would mean the whole frame: refuse it here.
            if (region[2] <= region[0] || region[3] <= region[1])
                throw render::RenderError("--region must be x0 y0 x1 y1 with x0 < x1 and y0 < y1");
        }
        scene::ReadOptions options;
        options.search_path = plugin_dirs.empty() ? swatch::default_search_path() : plugin_dirs;
        const scene::Scene scene = scene::read_scene(scene_file, options);
        render::check_settings(scene, settings);
        settings.progress = !quiet;
        const swatch::Image image = render::render_scene(scene, settings);
        if (!region.empty())
            render::write_region_exr(output, image, settings.width, settings.height, settings.region);
        else if (extension == ".exr") swatch::write_exr(output, image);
        else swatch::write_png(output, image);
    } catch (const std::exception &e) {
        std::cerr << "vek_render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
