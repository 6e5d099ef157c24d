/*
 * Registers the `render` and `merge` subcommands of `vek`. Each keeps its parsed options in a
 * shared argument struct, and the command's callback reads that struct when it runs. run_render
 * checks the size, extension, region and compression, then reads the scene. For a region only, it
 * takes a fingerprint before rendering. It then writes a region EXR, a whole-frame EXR or a PNG.
 * run_merge checks the output's extension and hands the files to merge_regions with the chosen
 * compression. Errors leave both run functions as exceptions.
 */
#include "tools/render/render_command.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "tools/render/film.h"
#include "tools/render/frame_fingerprint.h"
#include "tools/render/region_file.h"
#include "tools/swatch/image.h"
#include "tools/swatch/swatch.h"

namespace vek::render {
namespace {

// CLI11 fills these fields while parsing, and only run_render reads them; the size stays text
// until parse_size checks it.
struct RenderArguments {
    std::string scene_file, output, size = "640x480";
    Settings settings;
    std::vector<std::string> plugin_dirs;
    std::vector<int> region;
    std::string exr_compression;  // empty: the default of a part or of a whole frame
    bool quiet = false;
};

// The compression the command line names, or `fallback` when it names none.
swatch::ExrCompression compression_or(const std::string &name, swatch::ExrCompression fallback) {
    // An empty name, the field's starting value, keeps the fallback. Any other name is looked up,
    // and a failed lookup is rethrown with "--exr-compression: " in front, so the message names
    // the option at fault.
    if (name.empty()) return fallback;
    try {
        return swatch::exr_compression_by_name(name);
    } catch (const std::exception &e) {
        throw std::runtime_error(std::string("--exr-compression: ") + e.what());
    }
}

// Takes the arguments by value, so writing the size, region and lit_only into settings changes a
// copy, not the struct the command holds.
int run_render(RenderArguments a) {
    Settings &settings = a.settings;
    // On success parse_size overwrites settings' width and height; on failure the text is quoted
    // back in the error.
    if (!cli::parse_size(a.size, settings.width, settings.height))
        throw RenderError("--size must be WxH, e.g. 640x480, got \"" + a.size + "\"");
    // The extension is compared case-sensitively, so ".EXR" is refused.
    const std::string extension = std::filesystem::path(a.output).extension().string();
    if (extension != ".exr" && extension != ".png")
        throw RenderError(a.output + ": the output must end in .exr or .png");
    swatch::check_output_path(a.output);
    if (!a.region.empty()) {
        if (extension != ".exr") throw RenderError(a.output + ": a region is written to an .exr file");
        // The four values are indexed directly because expected(4) makes CLI11 accept exactly four
        // integers for --region.
        settings.region = {a.region[0], a.region[1], a.region[2], a.region[3]};
        // An empty region would mean the whole frame: refuse it here.
        if (a.region[2] <= a.region[0] || a.region[3] <= a.region[1])
            throw RenderError("--region must be x0 y0 x1 y1 with x0 < x1 and y0 < y1");
    }
    // Without --exr-compression, a region uses default_region_compression and a whole frame uses
    // ExrOptions' default. A given name applies to either. It is resolved before the scene is
    // read, so a bad name fails before any slow work.
    const swatch::ExrCompression compression =
        compression_or(a.exr_compression, a.region.empty() ? swatch::ExrOptions{}.compression : default_region_compression);
    scene::ReadOptions options;
    options.search_path = a.plugin_dirs.empty() ? swatch::default_search_path() : a.plugin_dirs;
    const scene::Scene scene = scene::read_scene(a.scene_file, options);
    // Set before check_settings and frame_fingerprint, both of which are passed these settings.
    settings.lit_only = extension == ".png";  // a PNG shows the lit image alone
    check_settings(scene, settings);
    settings.progress = !a.quiet;
    // A part's fingerprint is taken before the render, from the files as read.
    const FrameFingerprint fingerprint =
        a.region.empty() ? FrameFingerprint{} : frame_fingerprint(scene, settings, options.search_path);
    const swatch::Image image = render_scene(scene, settings);
    if (!a.region.empty())
        write_region_exr(a.output, image, settings.width, settings.height, settings.region, fingerprint.items,
                         compression);
    else if (extension == ".exr") swatch::write_exr(a.output, image, swatch::ExrOptions{compression});
    else swatch::write_png(a.output, image);
    return 0;
}

// exr_compression starts as the name of ExrOptions' default, so compression_or receives a name
// unless the user passes an empty string.
struct MergeArguments {
    std::vector<std::string> inputs;
    std::string output;
    std::string exr_compression = swatch::exr_compression_name(swatch::ExrOptions{}.compression);
};

int run_merge(const MergeArguments &a) {
    const std::string extension = std::filesystem::path(a.output).extension().string();
    // Both .exr and .png are accepted here; merge_regions decides what a .png holds.
    if (extension != ".exr" && extension != ".png")
        throw swatch::ImageError(a.output + ": the output must end in .exr or .png");
    swatch::check_output_path(a.output);
    // The fallback is a value-initialized ExrCompression, used only when the name given is empty.
    merge_regions(a.inputs, a.output, swatch::ExrOptions{compression_or(a.exr_compression, {})});
    return 0;
}

}  // namespace

// The arguments live in a shared_ptr captured by the callback, so the addresses bound to the
// options stay valid after this function returns.
void add_render_command(CLI::App &vek, cli::Outcome &outcome) {
    auto a = std::make_shared<RenderArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "render", "Renders a scene file with the stand-in host",
                                   [a] { return run_render(*a); });
    c->add_option("scene", a->scene_file, "Scene file (JSON), or a network file rendered as a swatch scene")
        ->required();
    c->add_option("-o,--output", a->output, "Output image: .exr (every channel) or .png (the lit image)")->required();
    c->add_option("--size", a->size, "Image size WxH (default 640x480)");
    c->add_option("--samples", a->settings.samples, "Samples per pixel along each axis (default 1)");
    c->add_option("--threads", a->settings.threads, "Threads (default: all)");
    c->add_flag("--unlit", a->settings.unlit, "The materials' colours exactly as computed, without lights");
    // expected(4) is what run_render relies on when it reads region[0] to region[3].
    c->add_option("--region", a->region,
                  "Render only pixels x0 y0 to x1 y1 (exclusive) into an EXR of that region; `vek merge` joins "
                  "such files")
        ->expected(4);
    c->add_option("--exr-compression", a->exr_compression,
                  "EXR compression, all lossless: none (the whole frame's default: the fastest to write), zip "
                  "(a region's default: the fastest that packs well, for parts copied between machines), zips, "
                  "rle, piz");
    c->add_option("--plugins", a->plugin_dirs, "Folders of plug-ins and their declarations (default: the build's)");
    c->add_flag("-q,--quiet", a->quiet, "No progress bar");
}

void add_merge_command(CLI::App &vek, cli::Outcome &outcome) {
    // As with render, the shared_ptr keeps the bound fields alive for the callback.
    auto a = std::make_shared<MergeArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "merge",
                                   "Joins region EXRs of `vek render --region` into the whole frame",
                                   [a] { return run_merge(*a); });
    c->add_option("regions", a->inputs, "Region files (EXR) of one frame, covering it exactly once")->required();
    c->add_option("-o,--output", a->output, "The whole frame: .exr (every channel) or .png (the lit image)")
        ->required();
    c->add_option("--exr-compression", a->exr_compression,
                  "EXR compression of the frame, all lossless: none (default, the fastest to write), zip, zips, rle, "
                  "piz");
}

}  // namespace vek::render
