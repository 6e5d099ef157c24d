// `vek swatch`: renders a network over a swatch of the plane into an EXR or PNG.
#include "tools/vek/commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "render/image_out.h"
#include "render/swatch.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/network.h"
#include "stand_in_host/number_bounds.h"
#include "tools/cli/options.h"

namespace fs = std::filesystem;

namespace vek::cli {

using namespace vek::render;

namespace {

// Elapsed time since start on the steady clock, in seconds as a double; it is used for the load
// phase and for the whole run.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Holds the parsed command line; it stays alive in a shared pointer that the option bindings and
// the command's callback both use. A samples or threads value of 0 means the option was not given.
struct SwatchArguments {
    std::string network_file, output, size, channel;
    std::vector<double> rect;
    std::vector<std::string> overrides, plugin_dirs;
    int samples = 0, threads = 0;
    // The default is the name of a default ExrOptions' compression, so the default goes through
    // the same by-name parse in run_swatch as a value the user types.
    std::string exr_compression = image::exr_compression_name(image::ExrOptions{}.compression);
    bool quiet = false, timings = false;
};

// Output path and compression are checked before the network loads, so a bad option fails without
// loading plug-ins or rendering anything. Swatch settings are layered in order: 256x256, then the
// network file's swatch entry, then the command-line options.
int run_swatch(const SwatchArguments &a, std::chrono::steady_clock::time_point start) {
    std::string output = a.output;
    // The stem drops both folder and extension, so "nets/alpha.json" writes "alpha.exr" in the
    // current folder.
    if (output.empty()) output = fs::path(a.network_file).stem().string() + ".exr";
    image::check_output_path(output);
    OutputOptions out;
    try {
        out.exr.compression = image::exr_compression_by_name(a.exr_compression);
    } catch (const std::exception &e) {
        throw std::runtime_error(std::string("--exr-compression: ") + e.what());
    }
    host::LoadOptions load;
    load.search_path = search_path_or_default(a.plugin_dirs);
    load.overrides = a.overrides;
    load.output = a.channel;
    const auto network = host::Network::load_file(a.network_file, load);

    Swatch s;
    s.width = s.height = 256;
    // swatch_from_document is given the 256x256 swatch and returns it with the document's swatch
    // entry applied over it.
    s = swatch_from_document(*network, s);
    if (!a.size.empty() && !cli::parse_size(a.size, s.width, s.height))
        throw std::runtime_error("--size must be WxH, for example 256x128");
    // The option takes exactly four values, so size 4 means --rect was given; an empty vector
    // keeps the document's rect.
    if (a.rect.size() == 4) {
        const double rect[4] = {a.rect[0], a.rect[1], a.rect[2], a.rect[3]};
        const std::string problem = host::rect_problem(rect);
        // rect_problem returns an empty string when the rect is fine. Otherwise its first word is
        // dropped and "--rect:" put in its place. If the message had no space, find gives npos,
        // npos + 1 wraps to 0, and the whole message is kept.
        if (!problem.empty()) throw std::runtime_error("--rect: " + problem.substr(problem.find(' ') + 1));
        s.x0 = a.rect[0], s.y0 = a.rect[1], s.x1 = a.rect[2], s.y1 = a.rect[3];
    }
    // A value of 0 leaves the samples from the document or the default.
    if (a.samples > 0) s.samples = a.samples;

    // The load time runs from start up to here, so it covers option parsing, plug-in loading and
    // swatch setup.
    const double loaded = seconds_since(start);
    OutputTimes times;
    // The call returns every file it wrote, since PNG output can be split into several files. It
    // shows progress unless quiet, and fills times with the render and write phases.
    const auto files = render_network_to_file(*network, s, a.threads, output, out, !a.quiet, &times);
    for (const std::string &f : files) std::cout << "wrote " << f << "\n";
    // Goes to standard error with the host's message prefix, so the "wrote" lines on standard
    // output stay the only normal output.
    if (a.timings)
        std::fprintf(stderr, "%stimings: load %.4f s, render %.4f s, write %.4f s, main %.4f s\n",
                     host::message_prefix().c_str(), loaded, times.render, times.write, seconds_since(start));
    return 0;
}

}  // namespace

// Registers the swatch subcommand on the vek app. Its callback runs run_swatch with the arguments
// bound here.
void add_swatch_command(CLI::App &vek, cli::Outcome &outcome) {
    // Loading is timed from the program's start, as a user waits for it.
    const auto start = std::chrono::steady_clock::now();
    // It is shared so that the arguments outlive this function: CLI11 writes through the bound
    // references, and the callback reads them later.
    auto a = std::make_shared<SwatchArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "swatch",
                                   "Renders a network of the pack over a swatch of the plane through the stand-in host",
                                   [a, start] { return run_swatch(*a, start); });
    c->add_option("network", a->network_file, "Network file (JSON)")->required();
    c->add_option("-o,--output", a->output, "Output image, .exr (float, every channel) or .png (8-bit sRGB); "
                                            "default <network>.exr in the current folder");
    c->add_option("--size", a->size, "Swatch size WxH in pixels (default 256x256)");
    // expected(4) makes the parser demand all four corners together.
    c->add_option("--rect", a->rect, "Rectangle of the plane x0 y0 x1 y1 (default 0 0 1 1)")->expected(4);
    // Values outside 1 to max_samples_per_axis are refused by the parser, before run_swatch runs.
    c->add_option("--samples", a->samples, "N: an N x N regular grid of samples per pixel, averaged")
        ->check(CLI::Range(1, max_samples_per_axis));
    add_threads_option(*c, a->threads);
    c->add_option("--set", a->overrides, "Override one parameter: node.param=value (repeatable)");
    c->add_option("--channel", a->channel, "Output to write: a node, or node.member of a struct result");
    add_plugins_option(*c, a->plugin_dirs);
    c->add_option("--exr-compression", a->exr_compression,
                  "EXR compression, all lossless: none (default, the fastest to write), zip (deflate "
                  "level 1: the fastest that packs well), zips, rle, piz");
    c->add_flag("--timings", a->timings, "Print the time of each phase (load, render, write) to standard error");
    c->add_flag("-q,--quiet", a->quiet, "No progress line");
}

}  // namespace vek::cli
