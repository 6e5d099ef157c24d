// `vek serve`: the look-dev page for a network, on a local address.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/vek/command.h"

namespace vek::serve {

void add_serve_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::serve
