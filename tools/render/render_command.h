// The scene renderer's subcommands of `vek`: `render` renders a scene (or a
// network as a swatch scene), `merge` joins the regions of one frame.
#pragma once

#include "tools/vek/command.h"

namespace vek::render {

void add_render_command(CLI::App &vek, cli::Outcome &outcome);
void add_merge_command(CLI::App &vek, cli::Outcome &outcome);

}  // namespace vek::render
