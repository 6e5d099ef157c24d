// Every subcommand of `vek`, each added by a file of its own,
// tools/vek/<name>_command.cpp.
#pragma once

#include "tools/cli/command.h"

namespace vek::cli {

void add_gallery_command(CLI::App &vek, Outcome &outcome);
void add_swatch_command(CLI::App &vek, Outcome &outcome);
void add_list_command(CLI::App &vek, Outcome &outcome);
void add_render_command(CLI::App &vek, Outcome &outcome);
void add_merge_command(CLI::App &vek, Outcome &outcome);
void add_bake_command(CLI::App &vek, Outcome &outcome);
void add_docs_command(CLI::App &vek, Outcome &outcome);
void add_serve_command(CLI::App &vek, Outcome &outcome);

}  // namespace vek::cli
