// The gallery's subcommand of `vek`: `gallery` renders the built-in gallery
// (what `vek` alone does).
#pragma once

#include "tools/vek/command.h"

namespace vek::gallery {

void add_gallery_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::gallery
