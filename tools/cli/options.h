// The options every command of `vek` repeats, with one wording and one check
// each: the folders of plug-ins and the default search path, the number of
// threads, and the EXR compression by name.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "image/image.h"

namespace vek::cli {

// The most threads a command takes; 0 asks for as many as the machine has.
constexpr int max_threads = 1024;

// Where plug-ins and their declarations are looked for when none is given:
// the plugins folder beside the program's bin folder, then the build's own.
std::vector<std::string> default_search_path();

// The folders given with --plugins, or the default search path when none was.
std::vector<std::string> search_path_or_default(const std::vector<std::string> &plugin_dirs);

// --plugins DIR, repeatable.
CLI::Option *add_plugins_option(CLI::App &command, std::vector<std::string> &plugin_dirs);

// --threads N, 0 to max_threads.
CLI::Option *add_threads_option(CLI::App &command, int &threads);

// The compression --exr-compression names, or `fallback` when it names none;
// a name it does not know throws, naming the option and the choices.
image::ExrCompression exr_compression_or(const std::string &name, image::ExrCompression fallback);

}  // namespace vek::cli
