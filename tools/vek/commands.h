// The swatch renderer's subcommands of `vek`: `swatch` renders a network over
// a swatch, `list` shows the plug-ins found.
#pragma once

#include "tools/cli/command.h"

namespace vek::swatch {

void add_swatch_command(CLI::App &vek, cli::Outcome &outcome);
void add_list_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::swatch
