// The options every command repeats, and the default search path.
#include "tools/cli/options.h"

#include <filesystem>

namespace vek::cli {

namespace fs = std::filesystem;

std::vector<std::string> default_search_path() {
    std::vector<std::string> path;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path().parent_path() / "plugins";
        if (fs::is_directory(beside, ec)) path.push_back(beside.string());
    }
#ifdef VEK_PLUGIN_DIR
    if (path.empty() || fs::path(path.front()) != fs::path(VEK_PLUGIN_DIR)) path.push_back(VEK_PLUGIN_DIR);
#endif
    return path;
}

std::vector<std::string> search_path_or_default(const std::vector<std::string> &plugin_dirs) {
    return plugin_dirs.empty() ? default_search_path() : plugin_dirs;
}

CLI::Option *add_plugins_option(CLI::App &command, std::vector<std::string> &plugin_dirs) {
    return command.add_option("--plugins", plugin_dirs,
                              "Folder of plug-ins and their declarations (repeatable; default: the build's)");
}

CLI::Option *add_threads_option(CLI::App &command, int &threads) {
    return command.add_option("--threads", threads, "Threads (default: all cores)")
        ->check(CLI::Range(0, max_threads));
}

}  // namespace vek::cli
