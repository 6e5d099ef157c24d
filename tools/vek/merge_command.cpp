// `vek merge`: joins the region EXRs of `vek render --region` into the whole
// frame, bit for bit the frame rendered in one go.
#include "tools/vek/commands.h"

#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_files.h"
#include "render/region_file.h"

namespace vek::cli {
namespace {

int run_merge(const std::vector<std::string> &inputs, const std::string &output) {
    if (output.size() < 4 || output.compare(output.size() - 4, 4, ".exr") != 0)
        throw image::ImageError(output + ": the output must end in .exr");
    image::check_output_path(output);
    render::merge_regions(inputs, output);
    return 0;
}

}  // namespace

void add_merge_command(CLI::App &vek, cli::Outcome &outcome) {
    struct MergeArguments {
        std::vector<std::string> inputs;
        std::string output;
    };
    auto a = std::make_shared<MergeArguments>();
    CLI::App *c = cli::add_command(vek, outcome, "merge",
                                   "Joins region EXRs of `vek render --region` into the whole frame",
                                   [a] { return run_merge(a->inputs, a->output); });
    c->add_option("regions", a->inputs, "Region files (EXR), covering the frame exactly once")->required();
    c->add_option("-o,--output", a->output, "The whole frame (.exr)")->required();
}

}  // namespace vek::cli
