// `vek bake`: a material baked over an instance's texture layout into maps.
#pragma once

namespace CLI {
class App;
}

namespace vek::cli {
struct Outcome;
void add_bake_command(CLI::App &vek, Outcome &outcome);
}  // namespace vek::cli
