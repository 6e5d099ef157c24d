// vek_swatch: renders a shader network of the pack over a swatch of the plane.
// With no arguments it renders the built-in gallery.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "stand_in_host/plugin_module.h"
#include "tools/gallery/gallery.h"
#include "tools/swatch/image_out.h"
#include "tools/swatch/swatch.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// Exactly three conversions must succeed: "256x128" passes, "256" gives one and "256x128px" gives
// four, so both fail; each side must also lie in 1..max_swatch_side. On failure w and h may
// already have been written.
bool parse_size(const std::string &text, int &w, int &h) {
    char x = 0, rest = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) == 3 && (x == 'x' || x == 'X') && w > 0 &&
           h > 0 && w <= swatch::max_swatch_side && h <= swatch::max_swatch_side;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// No plug-in found is a failure (exit 1) naming every folder searched; a declaration that fails to
// load throws to main's handler.
int list_plugins(const std::vector<std::string> &search_path) {
    const std::vector<std::string> shaders = host::find_shaders(search_path);
    if (shaders.empty()) {
        std::cerr << "vek_swatch: no plug-in with its declaration found in";
        for (const auto &d : search_path) std::cerr << " " << d;
        std::cerr << "\n";
        return 1;
    }
    for (const std::string &shader : shaders) {
        const host::Declaration d = host::load_declaration(shader, search_path);
        std::cout << host::describe(d) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const auto main_start = std::chrono::steady_clock::now();
    CLI::App app{"Renders a network of the Vek shader pack over a swatch through the stand-in host.\n"
                 "With no arguments, renders the built-in gallery into <build>/gallery/index.html."};
    std::string network_file, output, size, channel, gallery_dir;
    std::vector<double> rect;
    std::vector<std::string> overrides, plugin_dirs;
    int samples = 0, threads = 0;
    // The default name comes from ExrOptions' own default, so the option's default follows the
    // library's.
    std::string exr_compression = swatch::exr_compression_name(swatch::ExrOptions{}.compression);
    bool list = false, quiet = false, timings = false;
    app.add_option("network", network_file, "Network file (JSON)");
    app.add_option("-o,--output", output, "Output image, .exr (float, every channel) or .png (8-bit sRGB); "
                                          "default <network>.exr in the current folder");
    app.add_option("--size", size, "Swatch size WxH in pixels (default 256x256)");
    app.add_option("--rect", rect, "Rectangle of the plane x0 y0 x1 y1 (default 0 0 1 1)")->expected(4);
    app.add_option("--samples", samples, "N: an N x N regular grid of samples per pixel, averaged")
        ->check(CLI::Range(1, swatch::max_samples_per_axis));
    app.add_option("--threads", threads, "Render threads (default: all cores)")->check(CLI::Range(0, 1024));
    app.add_option("--set", overrides, "Override one parameter: node.param=value (repeatable)");
    app.add_option("--channel", channel, "Output to write: a node, or node.member of a struct result");
    app.add_option("--plugins", plugin_dirs, "Folder of plug-ins and their declarations (repeatable)");
    app.add_flag("--list", list, "List every plug-in found with its declared parameters");
    app.add_option("--gallery", gallery_dir, "Render the gallery into this folder (default <build>/gallery)");
    app.add_option("--exr-compression", exr_compression,
                   "EXR compression, all lossless: none (default, the fastest to write), zip (deflate "
                   "level 1: the fastest that packs well), zips, rle, piz");
    app.add_flag("--timings", timings, "Print the time of each phase (load, render, write) to standard error");
    app.add_flag("-q,--quiet", quiet, "No progress line");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Help is an answer; a bad command line is bad input like any other and
        // exits with 1, whatever code the parser gives its kind of fault.
        return app.exit(e) == 0 ? 0 : 1;
    }

    // --plugins replaces the default search path rather than adding to it.
    const std::vector<std::string> search_path = plugin_dirs.empty() ? swatch::default_search_path() : plugin_dirs;
    try {
        // --list comes first and ignores every other option, a network file included.
        if (list) return list_plugins(search_path);
        // With no network the gallery is rendered; the single-render options are refused rather
        // than ignored.
        if (network_file.empty()) {
            if (!output.empty() || !overrides.empty() || !channel.empty())
                throw std::runtime_error("--output, --set and --channel need a network file");
            gallery::GalleryOptions g;
            if (!gallery_dir.empty()) g.directory = gallery_dir;
            g.search_path = search_path;
            if (!size.empty()) {
                int w = 0, h = 0;
                // The gallery takes one side: "128x128" sets size 128, "128x64" throws.
                if (!parse_size(size, w, h) || w != h) throw std::runtime_error("--size for the gallery must be NxN");
                g.size = w;
            }
            // A samples value of 0 means the option was not given, so the gallery keeps its own
            // default.
            if (samples > 0) g.samples = samples;
            g.threads = threads;
            const std::string page = gallery::render_gallery(g);
            std::cout << "gallery written to " << page << "\n";
            return 0;
        }

        // The default output is named from the network's stem in the current folder:
        // "nets/grid.json" gives "grid.exr".
        if (output.empty()) output = fs::path(network_file).stem().string() + ".exr";
        // The output path is checked before the network and its plug-ins are loaded, so a bad path
        // fails early.
        swatch::check_output_path(output);
        swatch::OutputOptions out;
        try {
            out.exr.compression = swatch::exr_compression_by_name(exr_compression);
        } catch (const std::exception &e) {
            // The option's name is prefixed so the message says which argument was wrong.
            throw std::runtime_error(std::string("--exr-compression: ") + e.what());
        }
        host::LoadOptions load;
        load.search_path = search_path;
        load.overrides = overrides;
        load.output = channel;
        const auto network = host::Network::load_file(network_file, load);

        // Settings layer in order: 256x256 first, then whatever the network document sets, then
        // --size, --rect and --samples from the command line.
        swatch::Swatch s;
        s.width = s.height = 256;
        s = swatch::swatch_from_document(*network, s);
        // The size is parsed straight into the swatch; a bad one throws before rendering.
        if (!size.empty() && !parse_size(size, s.width, s.height))
            throw std::runtime_error("--size must be WxH, for example 256x128");
        // expected(4) makes the parser require four values, so the rectangle is set only when
        // --rect was given.
        if (rect.size() == 4) s.x0 = rect[0], s.y0 = rect[1], s.x1 = rect[2], s.y1 = rect[3];
        if (samples > 0) s.samples = samples;

        // The load phase runs from the start of main: parsing, option checks and loading the
        // network.
        const double loaded = seconds_since(main_start);

        swatch::OutputTimes times;
        // May write more than one file, each reported; the progress line is shown unless --quiet.
        const auto files = swatch::render_network_to_file(*network, s, threads, output, out, !quiet, &times);
        for (const std::string &f : files) std::cout << "wrote " << f << "\n";
        if (timings)
            std::fprintf(stderr, "timings: load %.4f s, render %.4f s, write %.4f s, main %.4f s\n", loaded,
                         times.render, times.write, seconds_since(main_start));
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "vek_swatch: " << e.what() << "\n";
        // Any failure, from loading to writing, prints one prefixed line and exits with 1.
        return 1;
    }
}
