// vek: the stand-in host's one program. Alone it renders the gallery; each
// tool of the stand-in host is one of its subcommands.
#include <CLI/CLI.hpp>
#include <tbb/global_control.h>

#include "tools/cli/options.h"
#include "tools/vek/commands.h"

int main(int argc, char **argv) {
    // --threads N gives N threads even where the process may run on fewer
    // cores; the thread library would otherwise run fewer and print a warning
    // of its own on standard error, depending on which pool it made first.
    const tbb::global_control threads_as_asked(tbb::global_control::max_allowed_parallelism, vek::cli::max_threads);
    CLI::App vek{"The Vek shader pack's stand-in host: renders networks of the pack over swatches and on scenes.\n"
                 "With no arguments, renders the built-in gallery into <build>/gallery/index.html."};
    vek.require_subcommand(0, 1);
    vek::cli::Outcome outcome;
    vek::cli::add_gallery_command(vek, outcome);
    vek::cli::add_swatch_command(vek, outcome);
    vek::cli::add_list_command(vek, outcome);
    vek::cli::add_render_command(vek, outcome);
    vek::cli::add_merge_command(vek, outcome);
    vek::cli::add_bake_command(vek, outcome);
    vek::cli::add_docs_command(vek, outcome);
    vek::cli::add_serve_command(vek, outcome);

    // `vek` alone is the gallery with its defaults.
    static char gallery[] = "gallery";
    char *gallery_argv[] = {argv[0], gallery, nullptr};
    try {
        if (argc <= 1) vek.parse(2, gallery_argv);
        else vek.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return vek::cli::refuse_command_line(vek, e);
    }
    if (vek.get_subcommands().empty()) {
        std::cerr << vek::cli::command_prefix("") << "name a command; --help lists them\n";
        return 1;
    }
    return outcome.exit_code;
}
