// `vek merge`: joins the region EXRs of `vek render --region` into the whole
// frame, bit for bit the frame rendered in one go.
#include "tools/vek/commands.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_files.h"
#include "render/region_file.h"
#include "tools/cli/options.h"

namespace vek::cli {
namespace {

// Filled by the options in add_merge_command. exr_compression starts as the name of ExrOptions'
// default compression, so leaving the option out picks that compression.
struct MergeArguments {
    std::vector<std::string> inputs;
    std::string output;
    std::string exr_compression = image::exr_compression_name(image::ExrOptions{}.compression);
};

int run_merge(const MergeArguments &a) {
    // The extension is checked before any region file is read. A .tif output is therefore refused
    // even when the parts themselves are good.
    const std::string extension = std::filesystem::path(a.output).extension().string();
    if (extension != ".exr" && extension != ".png")
        throw image::ImageError(a.output + ": the output must end in .exr or .png");
    // The output path is checked before merging, so a bad path is refused without reading the
    // regions.
    image::check_output_path(a.output);
    // Converts the --exr-compression name into the compression the merged EXR is written with; the
    // regions are joined into the output file named by a.output.
    render::merge_regions(a.inputs, a.output, image::ExrOptions{exr_compression_or(a.exr_compression, {})});
    return 0;
}

}  // namespace

void add_merge_command(CLI::App &vek, cli::Outcome &outcome) {
    auto a = std::make_shared<MergeArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "merge",
                                   "Joins region EXRs of `vek render --region` into the whole frame",
                                   [a] { return run_merge(*a); });
    // Required, so a command line without region files stops in CLI11 with "regions is required".
    c->add_option("regions", a->inputs, "Region files (EXR) of one frame, covering it exactly once")->required();
    c->add_option("-o,--output", a->output, "The whole frame: .exr (every channel) or .png (the lit image)")
        ->required();
    // Checked only when it is converted in run_merge, not while parsing.
    c->add_option("--exr-compression", a->exr_compression,
                  "EXR compression of the frame, all lossless: none (default, the fastest to write), zip, zips, rle, "
                  "piz");
}

}  // namespace vek::cli
