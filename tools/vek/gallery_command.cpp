// `vek gallery` (and `vek` alone): renders the built-in gallery into one page.
#include "tools/vek/commands.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/tiles.h"
#include "tools/cli/options.h"
#include "tools/gallery/gallery.h"

namespace vek::cli {

using namespace vek::gallery;

namespace {

// Filled by the options in add_gallery_command. Empty strings and zero samples leave
// GalleryOptions' own defaults in place.
struct GalleryArguments {
    std::string directory, size;
    std::vector<std::string> plugin_dirs;
    int samples = 0, threads = 0;
};

int run_gallery(const GalleryArguments &a) {
    GalleryOptions g;
    if (!a.directory.empty()) g.directory = a.directory;
    g.search_path = search_path_or_default(a.plugin_dirs);
    // The size must parse, be square and fit the swatch limit. For example, 64x32 parses but has w
    // != h, so it is refused with the message command_test expects.
    if (!a.size.empty()) {
        int w = 0, h = 0;
        if (!cli::parse_size(a.size, w, h) || w != h || w > render::max_swatch_side)
            throw std::runtime_error("--size for the gallery must be NxN");
        g.size = w;
    }
    // Zero means --samples was not given: the CLI11 range check already refuses 0 when the option
    // is present.
    if (a.samples > 0) g.samples = a.samples;
    g.threads = a.threads;
    std::cout << "gallery written to " << render_gallery(g) << "\n";
    return 0;
}

}  // namespace

void add_gallery_command(CLI::App &vek, cli::Outcome &outcome) {
    // Shared between the option bindings and the run callback, which outlive this function.
    auto a = std::make_shared<GalleryArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "gallery",
                                   "Renders the built-in gallery of what the pack can do (what `vek` alone does)",
                                   [a] { return run_gallery(*a); });
    c->add_option("-o,--output", a->directory, "Folder of the gallery (default <build>/gallery)");
    c->add_option("--size", a->size, "Size NxN of each swatch (default 96x96; the scenes are 160x120)");
    // CLI11 refuses a value outside 1 to the largest samples per axis while parsing, before
    // run_gallery starts.
    c->add_option("--samples", a->samples, "N: an N x N regular grid of samples per pixel (default 2)")
        ->check(CLI::Range(1, render::max_samples_per_axis));
    add_threads_option(*c, a->threads);
    add_plugins_option(*c, a->plugin_dirs);
}

}  // namespace vek::cli
