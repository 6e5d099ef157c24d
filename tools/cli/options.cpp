// The options every command repeats, the default search path, and the EXR
// compression by name.
#include "tools/cli/options.h"

#include <filesystem>
#include <stdexcept>

namespace vek::cli {

namespace fs = std::filesystem;

std::vector<std::string> default_search_path() {
    std::vector<std::string> path;
    std::error_code ec;
    // Linux's link to the running program; where it cannot be read, the folder beside the program
    // is not looked for.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The program sits in a bin folder, so its plugins folder is bin/../plugins.
        const fs::path beside = exe.parent_path().parent_path() / "plugins";
        if (fs::is_directory(beside, ec)) path.push_back(beside.string());
    }
#ifdef VEK_PLUGIN_DIR
    // The paths are compared as written, not resolved, so the same folder reached another way is
    // listed twice.
    if (path.empty() || fs::path(path.front()) != fs::path(VEK_PLUGIN_DIR)) path.push_back(VEK_PLUGIN_DIR);
#endif
    return path;
}

std::vector<std::string> search_path_or_default(const std::vector<std::string> &plugin_dirs) {
    // Any --plugins folder replaces the default path entirely.
    return plugin_dirs.empty() ? default_search_path() : plugin_dirs;
}

CLI::Option *add_plugins_option(CLI::App &command, std::vector<std::string> &plugin_dirs) {
    return command.add_option("--plugins", plugin_dirs,
                              "Folder of plug-ins and their declarations (repeatable; default: the build's)");
}

CLI::Option *add_threads_option(CLI::App &command, int &threads) {
    // CLI::Range takes both ends, so 0 and max_threads are accepted.
    return command.add_option("--threads", threads, "Threads (default: all cores)")
        ->check(CLI::Range(0, max_threads));
}

image::ExrCompression exr_compression_or(const std::string &name, image::ExrCompression fallback) {
    // An empty name means the option was not given.
    if (name.empty()) return fallback;
    try {
        return image::exr_compression_by_name(name);
    } catch (const std::exception &e) {
        // The option's name goes first, and add_command's handler prints it as one message with
        // exit code 1.
        throw std::runtime_error(std::string("--exr-compression: ") + e.what());
    }
}

}  // namespace vek::cli
