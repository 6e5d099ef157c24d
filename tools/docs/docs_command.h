// The `vek docs` subcommand.
#pragma once

#include "tools/vek/command.h"

namespace vek::docs {

void add_docs_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::docs
