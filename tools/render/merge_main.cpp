// vek_merge: joins region files rendered by vek_render --region into the
// whole frame, the same bits as the frame rendered in one go.
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/render/region_file.h"
#include "tools/swatch/swatch.h"

int main(int argc, char **argv) {
    CLI::App app{"Joins region EXRs of vek_render into the whole frame."};
    std::string output;
    std::vector<std::string> inputs;
    app.add_option("regions", inputs, "Region files (EXR), covering the frame exactly once")->required();
    app.add_option("-o,--output", output, "The whole frame (.exr)")->required();
    CLI11_PARSE(app, argc, argv);
    try {
        if (output.size() < 4 || output.compare(output.size() - 4, 4, ".exr") != 0)
            throw vek::swatch::ImageError(output + ": the output must end in .exr");
        vek::swatch::check_output_path(output);
        vek::render::merge_regions(inputs, output);
    } catch (const std::exception &e) {
        std::cerr << "vek_merge: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
