// `vek list`: every plug-in found on the search path, with its declared
// parameters.
#include "tools/vek/commands.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "stand_in_host/declaration.h"
#include "tools/cli/options.h"

namespace vek::cli {
namespace {

// Searches the given folders, or the default path when none were given. It refuses when nothing is
// found, otherwise prints each plug-in's description.
int run_list(const std::vector<std::string> &plugin_dirs) {
    const std::vector<std::string> search_path = search_path_or_default(plugin_dirs);
    const std::vector<std::string> shaders = host::find_shaders(search_path);
    if (shaders.empty()) {
        std::string where;
        // Each folder is preceded by a space. For example, a search path of {"empty"} gives "no
        // plug-in with its declaration found in empty", as command_test expects.
        for (const auto &d : search_path) where += " " + d;
        throw std::runtime_error("no plug-in with its declaration found in" + where);
    }
    // Each shader found has its declaration loaded from the same search path and described, one
    // block per shader.
    for (const std::string &shader : shaders)
        std::cout << host::describe(host::load_declaration(shader, search_path)) << "\n";
    return 0;
}

}  // namespace

void add_list_command(CLI::App &vek, cli::Outcome &outcome) {
    // Shared so that --plugins and the run callback use the same vector after this function
    // returns.
    auto plugin_dirs = std::make_shared<std::vector<std::string>>();
    CLI::App *c = cli::add_command(vek, outcome, "list", "Lists every plug-in found with its declared parameters",
                                   [plugin_dirs] { return run_list(*plugin_dirs); });
    add_plugins_option(*c, *plugin_dirs);
}

}  // namespace vek::cli
