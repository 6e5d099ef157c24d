// Baking's subcommand of `vek`: `bake` bakes a material over an instance's
// texture layout into texture maps.
#pragma once

#include "tools/vek/command.h"

namespace vek::bake {

void add_bake_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::bake
